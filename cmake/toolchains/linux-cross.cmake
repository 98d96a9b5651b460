# Builds for another Linux machine with Debian's cross compiler for it and
# runs the program, and the tests, under qemu's user-mode emulation. Takes
#   ECHO_CHILD_TARGET    the target's name in targets.txt (s390x), whose line
#                        gives the compiler, the processor, the Debian
#                        architecture, its musl and the emulator
#   ECHO_CHILD_EMULATOR  optional: the command that runs the target's
#                        programs here instead of the table's, empty for
#                        none (i386 programs on a kernel that runs them)
# The presets set the first; `cmake --preset s390x` builds for s390x.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ECHO_CHILD_TARGET)
include(${CMAKE_CURRENT_LIST_DIR}/../modules/targets.cmake)

if(NOT ECHO_CHILD_TARGET)
  echo_child_target_keys(keys)
  set(names "")
  foreach(key ${keys})
    echo_child_target(${key} target)
    if(target_system STREQUAL "linux" AND target_cross)
      list(APPEND names ${target_name})
    endif()
  endforeach()
  list(JOIN names " " names)
  message(FATAL_ERROR "cmake/toolchains/linux-cross.cmake needs -DECHO_CHILD_TARGET=NAME (a preset sets it), "
                      "a cross-built target of targets.txt: ${names}.")
endif()
echo_child_target(linux-${ECHO_CHILD_TARGET} target)
if(NOT target_cross)
  message(FATAL_ERROR "targets.txt names no cross compiler for ${ECHO_CHILD_TARGET}: it is built natively.")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${target_processor})
set(ECHO_CHILD_DEBIAN_ARCHITECTURE ${target_debian})
set(ECHO_CHILD_MUSL_PACKAGE "${target_musl}")
set(emulator_command "${target_emulator}")
if(DEFINED ECHO_CHILD_EMULATOR)
  set(emulator_command "${ECHO_CHILD_EMULATOR}")
endif()
set(triple ${target_cross})
set(CMAKE_SYSTEM_NAME Linux)

find_program(cross_cxx ${triple}-g++ NO_CACHE)
if(NOT cross_cxx)
  message(FATAL_ERROR "The ${ECHO_CHILD_DEBIAN_ARCHITECTURE} cross compiler (${triple}-g++) is not installed: "
                      "run tools/install-dependencies all (Debian), or install ${target_compiler_package}.")
endif()
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically, so that the emulator needs no
# libraries of the target at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(emulator_command)
  list(POP_FRONT emulator_command emulator_name)
  find_program(emulator ${emulator_name} NO_CACHE)
  if(NOT emulator)
    message(WARNING "The emulator ${emulator_name} is not installed, so the ${ECHO_CHILD_DEBIAN_ARCHITECTURE} "
                    "tests cannot run: run tools/install-dependencies all (Debian), or install qemu-user-static.")
    set(emulator ${emulator_name})
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} ${emulator_command})
endif()
