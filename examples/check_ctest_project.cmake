# Installs echo_child to a fresh prefix, then copies the CTest project's
# directory alone to a place of its own, builds it there against the install
# and runs ctest as its user would: its one test must pass. With
# wrong_child installed in echo_child's place, ctest must fail.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DWRONG_CHILD=... -P check_ctest_project.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../tests/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
install_build(${BUILD_DIR} ${WORK_DIR}/prefix)
file(COPY ${SOURCE_DIR}/examples/ctest-project DESTINATION ${WORK_DIR})
run(${CMAKE_COMMAND} -S ${WORK_DIR}/ctest-project -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build --output-on-failure)
if(NOT output MATCHES "100% tests passed, 0 tests failed out of 1\n")
  message(FATAL_ERROR "the project should run and pass its one test:\n${output}")
endif()
message(STATUS "the CTest project passes against echo_child")

file(COPY_FILE ${WRONG_CHILD} ${WORK_DIR}/prefix/bin/echo_child)
execute_process(COMMAND ${CMAKE_COMMAND} -E env WRONG_CHILD_FAULT=lockstep
                        ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/build --output-on-failure
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(status EQUAL 0 OR NOT output MATCHES "expected \"Child echoing \\[\\]\"")
  message(FATAL_ERROR "against a wrong child ctest should fail and show why; it gave (${status}):\n${output}")
endif()
message(STATUS "the CTest project fails against a wrong child:\n${output}")
