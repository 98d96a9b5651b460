# Sends echo_child two lines and checks its whole answer.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/input.txt "hello\nexit\n")
execute_process(COMMAND ${CHILD} one two
                INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/input.txt
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 20)
set(expected "argc=3\nExit to exit\nChild echoing [hello]\nChild echoing [exit]\nChild stopping\n")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected OR NOT errors STREQUAL "stderr output\n")
  message(FATAL_ERROR "echo_child answered status ${status}, output [${output}], errors [${errors}]")
endif()
