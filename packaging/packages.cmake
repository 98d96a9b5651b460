# The packages CPack makes of the install: a .deb on Linux (with the Debian
# files of packaging/debian.cmake), a .zip on Windows.
set(default_package_contact "echo_child developers <echo_child@localhost>")
set(CPACK_PACKAGE_CONTACT "${default_package_contact}" CACHE STRING
    "The packages' maintainer, as NAME <ADDRESS>; the default is a placeholder for a packager to replace")
set(CPACK_PACKAGE_VENDOR "echo_child developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
echo_child is the counterpart at the other end of the pipes for testing code
that starts processes. A parent starts it with pipes or a console on its
standard input, output and error; it announces itself, echoes every line
inside a fixed frame and stops on the word Exit, in any case. It behaves the
same on Linux and on Windows, replies before it waits for more input and
loses no byte.

A CMake package configuration comes with it, so that a project's tests find
the program with find_package(echo_child).]])
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # CPack names every 64-bit Windows win64.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|ARM64)$")
    set(CPACK_SYSTEM_NAME winarm64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_NAME echo-child)  # Debian names take no underscore
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  if(NOT ECHO_CHILD_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
  include(packaging/debian.cmake)
endif()
include(CPack)
