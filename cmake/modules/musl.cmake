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
# libraries of g++, which it reads from CMAKE_CXX_IMPLICIT_LINK_LIBRARIES of
# the target's directory as it stands when that directory is done: it is
# told there that there are none, after the directories added below it have
# taken their own copy, so that their targets keep theirs.
function(echo_child_link_with_musl target musl_gcc)
  echo_child_musl_options(${musl_gcc} options)
  target_compile_options(${target} PRIVATE "SHELL:${options}" -fno-exceptions -fno-rtti)
  target_link_options(${target} PRIVATE "SHELL:${options}" -static)
  if(ARGC GREATER 2 AND ARGV2)
    echo_child_link_static_pie(${target})
  endif()
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  get_target_property(directory ${target} SOURCE_DIR)
  cmake_language(DEFER DIRECTORY ${directory} CALL set CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")
endfunction()

# The target's name for musl (x86_64-linux-musl for x86_64-linux-gnu,
# ARCH-linux-musleabihf for ARCH-linux-gnueabihf).
function(echo_child_musl_triple result)
  string(REPLACE "-linux-gnu" "-linux-musl" triple "${CMAKE_LIBRARY_ARCHITECTURE}")
  set(${result} ${triple} PARENT_SCOPE)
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
  # The cross toolchain file (cmake/toolchains/linux-cross.cmake) knows where Debian
  # has musl for the target, and in which package.
  if(CMAKE_CROSSCOMPILING AND DEFINED ECHO_CHILD_MUSL_PACKAGE AND NOT ECHO_CHILD_MUSL_PACKAGE)
    set(${reason} "Debian 12 has no musl for ${ECHO_CHILD_DEBIAN_ARCHITECTURE}" PARENT_SCOPE)
    return()
  endif()
  # Debian names the wrapper after the target (x86_64-linux-musl-gcc, in
  # musl-dev of the target's architecture); a plain musl-gcc (musl-tools) is
  # for the build machine, so not for a cross build.
  echo_child_musl_triple(musl_triple)
  set(names ${musl_triple}-gcc)
  set(package musl-tools)
  if(CMAKE_CROSSCOMPILING)
    set(package "musl-dev of the target's architecture")
    if(ECHO_CHILD_MUSL_PACKAGE)
      set(package ${ECHO_CHILD_MUSL_PACKAGE})
    endif()
  else()
    list(APPEND names musl-gcc)
  endif()
  find_program(ECHO_CHILD_MUSL_GCC NAMES ${names} PATHS /usr/local/musl/bin DOC "musl's gcc wrapper, for echo_child")
  if(NOT ECHO_CHILD_MUSL_GCC)
    set(${reason} "no musl gcc wrapper (${names}) (Debian: ${package})" PARENT_SCOPE)
    return()
  endif()
  echo_child_musl_options(${ECHO_CHILD_MUSL_GCC} options)
  if(NOT options)
    set(${reason} "cannot read the options that ${ECHO_CHILD_MUSL_GCC} gives gcc" PARENT_SCOPE)
    return()
  endif()
  set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/echo_child_musl_probe)
  file(REMOVE_RECURSE ${probe_dir})
  # The variables a toolchain file asks for, which try_compile passes on to
  # a single source's build but not to a project's.
  set(platform_variables "")
  foreach(variable ${CMAKE_TRY_COMPILE_PLATFORM_VARIABLES})
    list(APPEND platform_variables "-D${variable}=${${variable}}")
  endforeach()
  try_compile(works ${probe_dir} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../probes/musl_probe musl_probe
              CMAKE_FLAGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
                          "-DCMAKE_C_FLAGS=${CMAKE_C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CMAKE_CXX_FLAGS}"
                          "-DCMAKE_EXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}" "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
                          -DMUSL_GCC=${ECHO_CHILD_MUSL_GCC} ${platform_variables}
              OUTPUT_VARIABLE output)
  if(NOT works)
    string(REGEX MATCH "[^\n]*error[^\n]*" first_error "${output}")
    set(${reason} "a test program did not build as ${ECHO_CHILD_MUSL_GCC} builds: ${first_error}" PARENT_SCOPE)
    return()
  endif()
  set(${result} ${ECHO_CHILD_MUSL_GCC} PARENT_SCOPE)
endfunction()

# Links target as a static-pie program against musl. The wrapper starts
# every program with musl's Scrt1.o and links it for musl's dynamic linker,
# and Debian 12's wrapper has no -static-pie of its own, so the start and end
# objects are named here instead: musl's rcrt1.o, which relocates the program
# itself, first, and the C library before the end objects, as gcc orders
# them; the link takes no dynamic linker.
function(echo_child_link_static_pie target)
  echo_child_musl_triple(musl_triple)
  # Host paths: a cross toolchain's find root would move them.
  find_path(ECHO_CHILD_MUSL_LIBRARY_DIR rcrt1.o PATHS /usr/lib/${musl_triple} /usr/local/musl/lib NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH
            DOC "musl's start objects and libraries, for echo_child's static-pie link")
  if(NOT ECHO_CHILD_MUSL_LIBRARY_DIR)
    message(FATAL_ERROR "ECHO_CHILD_PIE: musl's rcrt1.o is in neither /usr/lib/${musl_triple} nor /usr/local/musl/lib")
  endif()
  foreach(object crtbeginS.o crtendS.o)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=${object} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "." "_" name ${object})
    set(${name} ${path})
  endforeach()
  set(musl ${ECHO_CHILD_MUSL_LIBRARY_DIR})
  target_link_options(${target} PRIVATE -nostartfiles -Wl,-pie,--no-dynamic-linker,-z,text
                      ${musl}/rcrt1.o ${musl}/crti.o ${crtbeginS_o})
  target_link_libraries(${target} PRIVATE -lc -lgcc ${crtendS_o} ${musl}/crtn.o)
endfunction()
