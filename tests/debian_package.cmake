# Builds the Debian package from the build's own CPack configuration, as a
# packager would, into a directory of its own; checks it with lintian (no
# error, no warning) and runs the program it holds.
#   cmake -DCPACK=... -DLINTIAN=... -DCONFIG=.../CPackConfig.cmake -DWORK_DIR=... -P debian_package.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

make_package(DEB deb)
run(${LINTIAN} --fail-on error,warning --display-info ${package})
message(STATUS "lintian ${package}:\n${output}")
if(output MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian reports an error or a warning:\n${output}")
endif()

# The program in the package, stripped, still does its work.
run(dpkg-deb --extract ${package} ${WORK_DIR}/root)
file(WRITE ${WORK_DIR}/input "hello\nexit\n")
execute_process(COMMAND ${WORK_DIR}/root/usr/bin/echo_child INPUT_FILE ${WORK_DIR}/input
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 10)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "stderr output\n"
   OR NOT output STREQUAL "argc=1\nExit to exit\nChild echoing [hello]\nChild echoing [exit]\nChild stopping\n")
  message(FATAL_ERROR "the packaged program answered (${status}):\n${errors}${output}")
endif()
