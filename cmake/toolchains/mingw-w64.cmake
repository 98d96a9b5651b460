# Builds the Windows program against MinGW-w64 and runs it, and the tests,
# under Wine. ECHO_CHILD_WINDOWS_PROCESSOR picks the target: x86_64 (the
# default) or i686, 32-bit Windows, run by 32-bit Wine, both with Debian's
# MinGW-w64; or aarch64, Windows on ARM, with Zig's compiler and its
# MinGW-w64 run-time, run by arm64 Wine under qemu. The target's line of
# targets.txt gives its compiler's package and its Wine.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/targets.cmake)
echo_child_target_keys(processors)
list(FILTER processors INCLUDE REGEX "^windows-")
list(TRANSFORM processors REPLACE "^windows-" "")
list(JOIN processors " or " choices)
set(ECHO_CHILD_WINDOWS_PROCESSOR x86_64 CACHE STRING "The Windows target's processor: ${choices}")
set_property(CACHE ECHO_CHILD_WINDOWS_PROCESSOR PROPERTY STRINGS ${processors})
# try_compile's projects read this file too, and build for the same target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ECHO_CHILD_WINDOWS_PROCESSOR)
list(FIND processors "${ECHO_CHILD_WINDOWS_PROCESSOR}" known)
if(known EQUAL -1)
  message(FATAL_ERROR "ECHO_CHILD_WINDOWS_PROCESSOR is '${ECHO_CHILD_WINDOWS_PROCESSOR}': it must be ${choices}.")
endif()
echo_child_target(windows-${ECHO_CHILD_WINDOWS_PROCESSOR} target)
set(mingw_package ${target_compiler_package})
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ECHO_CHILD_WINDOWS_PROCESSOR})

if(ECHO_CHILD_WINDOWS_PROCESSOR STREQUAL "aarch64")
  include(${CMAKE_CURRENT_LIST_DIR}/zig-windows-arm64.cmake)
else()
  set(mingw ${ECHO_CHILD_WINDOWS_PROCESSOR}-w64-mingw32)
  # The posix thread model: GoogleTest needs std::thread and std::mutex.
  find_program(mingw_cxx ${mingw}-g++-posix NO_CACHE)
  if(NOT mingw_cxx)
    message(FATAL_ERROR "MinGW-w64 (${mingw}-g++-posix) is not installed: "
                        "run tools/install-dependencies all (Debian), or install ${mingw_package}.")
  endif()
  set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
  set(CMAKE_RC_COMPILER ${mingw}-windres)

  set(CMAKE_FIND_ROOT_PATH /usr/${mingw})
  set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
  set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()

# Where there is no Wine, the tests' first one says what to install
# (ECHO_CHILD_WINE_PACKAGE).
include(${CMAKE_CURRENT_LIST_DIR}/../modules/wine.cmake)
echo_child_find_wine(${ECHO_CHILD_WINDOWS_PROCESSOR} CMAKE_CROSSCOMPILING_EMULATOR ECHO_CHILD_WINE_PACKAGE)
