# Builds the Windows .zip from the build's own CPack configuration into a
# directory of its own and checks that it holds the program, its CMake
# package configuration, the manual page, the README and the licence.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK_DIR=... -P windows_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

make_package(ZIP zip)
run(${CMAKE_COMMAND} -E tar tf ${package})
foreach(entry bin/echo_child.exe lib/cmake/echo_child/echo_child-config.cmake share/man/man1/echo_child.1 README.md LICENSE)
  if(NOT output MATCHES "(^|\n)[^/\n]+/${entry}\n")
    message(FATAL_ERROR "${package} lacks ${entry}; it holds:\n${output}")
  endif()
endforeach()
