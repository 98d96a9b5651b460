# Runs an example's parent against wrong_child with one fault and passes
# only if the parent fails and says what broke.
#   cmake -DFAULT=... -DEXPECTED=<regex> -P expect_failure.cmake PARENT_COMMAND... CHILD
math(EXPR last "${CMAKE_ARGC} - 1")
set(command "")
foreach(index RANGE 0 ${last})
  if(found_script)
    list(APPEND command "${CMAKE_ARGV${index}}")
  elseif(CMAKE_ARGV${index} MATCHES "expect_failure\\.cmake$")
    set(found_script ON)
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env WRONG_CHILD_FAULT=${FAULT} ${command}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 50)
if(status EQUAL 0 OR NOT output MATCHES "${EXPECTED}")
  message(FATAL_ERROR "against a child with the fault '${FAULT}' the parent should fail and say "
                      "'${EXPECTED}'; it gave (${status}):\n${output}")
endif()
message(STATUS "fails as it should (${status}):\n${output}")
