# Builds the Windows .zip from the build's own CPack configuration into a
# directory of its own and checks that it holds the program, its CMake
# package configuration, the manual page, the README and the licence.
#   cmake -DCPACK=... -DCONFIG=.../CPackConfig.cmake -DWORK_DIR=... -P windows_package.cmake

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(${CPACK} --config ${CONFIG} -G ZIP -B ${WORK_DIR})
file(GLOB package ${WORK_DIR}/*.zip)
list(LENGTH package count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .zip in ${WORK_DIR}, found: ${package}")
endif()
run(${CMAKE_COMMAND} -E tar tf ${package})
foreach(entry bin/echo_child.exe lib/cmake/echo_child/echo_child-config.cmake share/man/man1/echo_child.1 README.md LICENSE)
  if(NOT output MATCHES "(^|\n)[^/\n]+/${entry}\n")
    message(FATAL_ERROR "${package} lacks ${entry}; it holds:\n${output}")
  endif()
endforeach()
