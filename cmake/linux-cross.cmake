# Builds for another Linux machine with Debian's cross compiler for it and
# runs the program, and the tests, under qemu's user-mode emulation. Takes
#   ECHO_CHILD_TARGET    the compiler's target, as Debian names its cross
#                        compilers (s390x-linux-gnu for g++-s390x-linux-gnu)
#   ECHO_CHILD_EMULATOR  the program that runs the target's programs here
#                        (qemu-s390x-static), or empty where this machine
#                        runs them itself (i386 programs on x86-64)
# The presets set both; `cmake --preset s390x` builds for s390x.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ECHO_CHILD_TARGET ECHO_CHILD_EMULATOR)

# Each target Debian builds a cross compiler for: its processor as CMake
# names it, its Debian architecture, and the Debian package of its musl
# ("-" where Debian 12 has none).
set(echo_child_linux_targets
    aarch64-linux-gnu     aarch64   arm64   musl-dev:arm64
    arm-linux-gnueabihf   arm       armhf   musl-dev:armhf
    i686-linux-gnu        i686      i386    musl-dev:i386
    s390x-linux-gnu       s390x     s390x   musl-dev:s390x
    powerpc64-linux-gnu   ppc64     ppc64   -
    riscv64-linux-gnu     riscv64   riscv64 -)

if(NOT ECHO_CHILD_TARGET)
  message(FATAL_ERROR "cmake/linux-cross.cmake needs -DECHO_CHILD_TARGET=TRIPLE (a preset sets it), one of: "
                      "aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu s390x-linux-gnu powerpc64-linux-gnu riscv64-linux-gnu.")
endif()
list(FIND echo_child_linux_targets ${ECHO_CHILD_TARGET} index)
if(index LESS 0)
  message(FATAL_ERROR "cmake/linux-cross.cmake does not know the target ${ECHO_CHILD_TARGET}.")
endif()
math(EXPR index "${index} + 1")
list(SUBLIST echo_child_linux_targets ${index} 3 target_facts)
list(GET target_facts 0 CMAKE_SYSTEM_PROCESSOR)
list(GET target_facts 1 ECHO_CHILD_DEBIAN_ARCHITECTURE)
list(GET target_facts 2 ECHO_CHILD_MUSL_PACKAGE)
if(ECHO_CHILD_MUSL_PACKAGE STREQUAL "-")
  set(ECHO_CHILD_MUSL_PACKAGE "")
endif()
set(CMAKE_SYSTEM_NAME Linux)

find_program(cross_cxx ${ECHO_CHILD_TARGET}-g++ NO_CACHE)
if(NOT cross_cxx)
  message(FATAL_ERROR "The ${ECHO_CHILD_DEBIAN_ARCHITECTURE} cross compiler (${ECHO_CHILD_TARGET}-g++) is not installed: "
                      "run tools/install-dependencies all (Debian), or install g++-${ECHO_CHILD_TARGET}.")
endif()
set(CMAKE_C_COMPILER ${ECHO_CHILD_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${ECHO_CHILD_TARGET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${ECHO_CHILD_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically, so that the emulator needs no
# libraries of the target at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

if(ECHO_CHILD_EMULATOR)
  find_program(emulator ${ECHO_CHILD_EMULATOR} NO_CACHE)
  if(emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator})
  else()
    message(WARNING "The emulator ${ECHO_CHILD_EMULATOR} is not installed, so the ${ECHO_CHILD_DEBIAN_ARCHITECTURE} "
                    "tests cannot run: run tools/install-dependencies all (Debian), or install qemu-user-static.")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ECHO_CHILD_EMULATOR})
  endif()
endif()
