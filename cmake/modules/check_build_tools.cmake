# Before project(): a missing compiler or Ninja stops the configure step with
# the command that installs it, instead of CMake's own message. Cross builds
# check their compilers in their toolchain files; ours is read here first, as
# inside project() CMake would go on after its message and add misleading
# ones of its own (no build program, no compiler).
get_filename_component(toolchain_directory "${CMAKE_TOOLCHAIN_FILE}" DIRECTORY)
get_filename_component(our_toolchains ${CMAKE_CURRENT_LIST_DIR}/../toolchains ABSOLUTE)
if(toolchain_directory STREQUAL our_toolchains)
  include(${CMAKE_TOOLCHAIN_FILE})
elseif(NOT CMAKE_TOOLCHAIN_FILE)
  set(install_build_tools "run tools/install-dependencies build (Debian), or install it yourself")
  if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT CMAKE_MAKE_PROGRAM)
    find_program(ninja_program NAMES ninja-build ninja samu NO_CACHE)
    if(NOT ninja_program)
      message(FATAL_ERROR "Ninja, the presets' build tool, is not installed: ${install_build_tools}.")
    endif()
  endif()
  if(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
    find_program(cxx_compiler NAMES c++ g++ clang++ NO_CACHE)
    if(NOT cxx_compiler)
      message(FATAL_ERROR "No C++ compiler is installed: ${install_build_tools}.")
    endif()
  endif()
endif()
