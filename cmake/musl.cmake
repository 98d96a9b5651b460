# Building echo_child against musl with the system's gcc: g++ compiles the
# sources with the options that musl's gcc wrapper (musl-gcc) gives gcc,
# which put musl's headers and start-up files in place of glibc's (the
# sources use C headers only), and the gcc driver links them, which adds no
# C++ runtime library, so a program that needed one would not link.

# The options the wrapper at musl_gcc adds to every gcc command, as it writes
# them in its one line: exec "${REALGCC:-gcc}" "$@" OPTIONS. Empty when the
# file is not such a wrapper or its options need the shell to expand them.
function(echo_child_musl_options musl_gcc result)
  set(${result} "" PARENT_SCOPE)
  file(STRINGS ${musl_gcc} lines REGEX "^exec .*\"\\$@\"")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    return()
  endif()
  string(REGEX REPLACE "^exec .*\"\\$@\"[ \t]*" "" options "${lines}")
  if(options MATCHES "[$`\\\\]")
    return()
  endif()
  set(${result} "${options}" PARENT_SCOPE)
endfunction()

# Compiles and links target statically against musl, with the options of the
# wrapper at musl_gcc; position-independent (static-pie) when the optional
# third argument is true. CMake would hand the C link the C++ runtime
# libraries of g++; in the caller's directory it is told that there are none.
function(echo_child_link_with_musl target musl_gcc)
  echo_child_musl_options(${musl_gcc} options)
  target_compile_options(${target} PRIVATE "SHELL:${options}" -fno-exceptions -fno-rtti)
  target_link_options(${target} PRIVATE "SHELL:${options}" -static)
  if(ARGC GREATER 2 AND ARGV2)
    echo_child_musl_static_pie_specs(${options} specs)
    target_link_options(${target} PRIVATE "SHELL:-specs ${specs}")
  endif()
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "" PARENT_SCOPE)
endfunction()

# Sets result to the path of musl's gcc wrapper for this target when a
# program on the C headers that echo_child uses builds with its options here,
# else to "" and reason to why not.
function(echo_child_find_musl result reason)
  set(${result} "" PARENT_SCOPE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_C_COMPILER_ID STREQUAL "GNU"
     OR NOT CMAKE_C_COMPILER_VERSION VERSION_EQUAL CMAKE_CXX_COMPILER_VERSION)
    set(${reason} "musl's gcc wrapper needs gcc and g++ of one version" PARENT_SCOPE)
    return()
  endif()
  # Debian names the wrapper after the target (x86_64-linux-musl-gcc); a
  # plain musl-gcc is for the build machine, so not for a cross build.
  string(REGEX REPLACE "-gnu.*$" "-musl" musl_triple "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(names ${musl_triple}-gcc)
  if(NOT CMAKE_CROSSCOMPILING)
    list(APPEND names musl-gcc)
  endif()
  find_program(ECHO_CHILD_MUSL_GCC NAMES ${names} PATHS /usr/local/musl/bin DOC "musl's gcc wrapper, for echo_child")
  if(NOT ECHO_CHILD_MUSL_GCC)
    set(${reason} "no musl gcc wrapper (${names}) (Debian: musl-tools)" PARENT_SCOPE)
    return()
  endif()
  echo_child_musl_options(${ECHO_CHILD_MUSL_GCC} options)
  if(NOT options)
    set(${reason} "cannot read the options that ${ECHO_CHILD_MUSL_GCC} gives gcc" PARENT_SCOPE)
    return()
  endif()
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/echo_child_musl_probe)
  file(REMOVE_RECURSE ${probe_dir})
  try_compile(works ${probe_dir} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/musl_probe musl_probe
              CMAKE_FLAGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                          "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}" "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
                          -DMUSL_GCC=${ECHO_CHILD_MUSL_GCC}
              OUTPUT_VARIABLE output)
  if(NOT works)
    string(REGEX MATCH "[^\n]*error[^\n]*" first_error "${output}")
    set(${reason} "a test program did not build as ${ECHO_CHILD_MUSL_GCC} builds: ${first_error}" PARENT_SCOPE)
    return()
  endif()
  set(${result} ${ECHO_CHILD_MUSL_GCC} PARENT_SCOPE)
endfunction()

# Writes the specs, read after the wrapper's own, that link a static-pie
# program against musl: musl's rcrt1.o, which relocates the program itself,
# in place of its Scrt1.o, and a link with no dynamic linker. The wrapper's
# specs (Debian 12's musl) know no -static-pie of their own.
function(echo_child_musl_static_pie_specs wrapper_options result)
  string(REGEX MATCH "-specs[ =]\"?([^ \"]+)" found "${wrapper_options}")
  file(STRINGS ${CMAKE_MATCH_1} startfile REGEX "Scrt1\\.o")
  string(REPLACE "Scrt1.o" "rcrt1.o" startfile "${startfile}")
  set(specs ${CMAKE_BINARY_DIR}/echo_child-static-pie.specs)
  file(WRITE ${specs} "*startfile:\n${startfile}\n\n*link:\n-nostdlib -static -pie --no-dynamic-linker -z text\n")
  set(${result} ${specs} PARENT_SCOPE)
endfunction()
