# Building echo_child against musl with the system's gcc: the sources are
# compiled by g++ with musl's gcc specs (musl's headers in place of glibc's;
# the sources use C headers only) and linked by the gcc driver, which adds
# no C++ runtime library, so a program that needed one would not link.

# Compiles and links target statically against musl through specs. CMake
# would hand the C link the C++ runtime libraries of g++; in the caller's
# directory it is told that there are none.
function(echo_child_link_with_musl target specs)
  target_compile_options(${target} PRIVATE -specs=${specs} -fno-exceptions -fno-rtti)
  target_link_options(${target} PRIVATE -specs=${specs} -static)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "" PARENT_SCOPE)
endfunction()

# Sets result to the path of musl's gcc specs when a program on the C
# headers that echo_child uses builds with them here, else to "" and reason
# to why not.
function(echo_child_find_musl result reason)
  set(${result} "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU"
     OR NOT CMAKE_C_COMPILER_VERSION VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION)
    set(${reason} "musl's specs need gcc and g++ of one version" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "-gnu.*$" "-musl" musl_triple "${CMAKE_LIBRARY_ARCHITECTURE}")
  find_file(ECHO_CHILD_MUSL_SPECS musl-gcc.specs PATHS /usr/lib/${musl_triple} /usr/local/musl/lib /usr/lib/musl/lib
            NO_DEFAULT_PATH DOC "musl's gcc specs file, for echo_child")
  if(NOT ECHO_CHILD_MUSL_SPECS)
    set(${reason} "no musl-gcc.specs for ${musl_triple} (Debian: musl-tools)" PARENT_SCOPE)
    return()
  endif()
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/echo_child_musl_probe)
  file(REMOVE_RECURSE ${probe_dir})
  try_compile(works ${probe_dir} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/musl_probe musl_probe
              CMAKE_FLAGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                          "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}" "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
                          -DSPECS=${ECHO_CHILD_MUSL_SPECS}
              OUTPUT_VARIABLE output)
  if(NOT works)
    string(REGEX MATCH "[^\n]*error[^\n]*" first_error "${output}")
    set(${reason} "a test program did not build with ${ECHO_CHILD_MUSL_SPECS}: ${first_error}" PARENT_SCOPE)
    return()
  endif()
  set(${result} ${ECHO_CHILD_MUSL_SPECS} PARENT_SCOPE)
endfunction()
