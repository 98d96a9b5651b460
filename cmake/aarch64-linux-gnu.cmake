# Builds for arm64 Linux with Debian's cross compiler and runs the program,
# and the tests, under qemu's user-mode emulation.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

find_program(aarch64_cxx aarch64-linux-gnu-g++ NO_CACHE)
if(NOT aarch64_cxx)
  message(FATAL_ERROR "The arm64 cross compiler (aarch64-linux-gnu-g++) is not installed: "
                      "run tools/install-dependencies all (Debian), or install g++-aarch64-linux-gnu.")
endif()
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked statically, so that the emulator needs no arm64
# libraries at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static)
