# check_answers(WHAT PROGRAM...): runs PROGRAM... with two lines and checks
# the whole answer (execute_process gives the Windows program's CR LF as LF;
# the Windows suite checks the CR). A wrong answer is added to `problems`,
# for the script to report once Wine is stopped.
file(WRITE ${WORK_DIR}/input "hello\nexit\n")

function(check_answers what)
  execute_process(COMMAND ${ARGN} one two INPUT_FILE ${WORK_DIR}/input TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(n "\n")
  set(expected_output "argc=3${n}Exit to exit${n}Child echoing [hello]${n}Child echoing [exit]${n}Child stopping${n}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected_output OR NOT errors STREQUAL "stderr output\n")
    set(problems "${problems}${what}: the program answered (${status}):\n${errors}${output}\n" PARENT_SCOPE)
  else()
    message(STATUS "${what}: the program answers")
  endif()
endfunction()
