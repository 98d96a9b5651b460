# Before project(): a missing compiler or Ninja stops the configure step with
# the command that installs it, instead of CMake's own messages. A cross
# build's toolchain file checks its own compilers; it is read here first, in
# a scope of its own, because an error where project() reads it does not
# stop CMake, which goes on to errors that mislead.
set(install_build_tools "run tools/install-dependencies build (Debian), or install them yourself")
if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT CMAKE_MAKE_PROGRAM)
  find_program(ninja_program NAMES ninja-build ninja samu NO_CACHE)
  if(NOT ninja_program)
    message(FATAL_ERROR "Ninja, the presets' build tool, is not installed: ${install_build_tools}.")
  endif()
endif()
if(CMAKE_TOOLCHAIN_FILE)
  function(echo_child_check_toolchain)
    include(${CMAKE_TOOLCHAIN_FILE})
  endfunction()
  echo_child_check_toolchain()
elseif(NOT CMAKE_CXX_COMPILER AND NOT DEFINED ENV{CXX})
  find_program(cxx_compiler NAMES c++ g++ clang++ NO_CACHE)
  if(NOT cxx_compiler)
    message(FATAL_ERROR "No C++ compiler is installed: ${install_build_tools}.")
  endif()
endif()
