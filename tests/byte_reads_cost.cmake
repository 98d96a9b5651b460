# A long line read a byte at a time costs about what it costs read at once:
# callgrind counts the instructions of the two runs of PROGRAM, which are
# exact where a time is not, and the difference must stay within a bound
# per read. A search that went over the bytes read before at each read
# would cost in proportion to the square of the line's length.
set(line_size 20000)
set(most_per_read 400)  # instructions; one read and one turn of the splitter take about 200
foreach(read_size 1 ${line_size})
  execute_process(COMMAND ${VALGRIND} -q --tool=callgrind --callgrind-out-file=${WORK_DIR}/callgrind.${read_size}
                          ${PROGRAM} ${line_size} ${read_size}
                  RESULT_VARIABLE status TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The run with reads of ${read_size} bytes ended with ${status}.")
  endif()
  file(STRINGS ${WORK_DIR}/callgrind.${read_size} summary REGEX "^summary: [0-9]+$")
  string(REGEX REPLACE "^summary: " "" instructions_${read_size} "${summary}")
endforeach()
math(EXPR extra "${instructions_1} - ${instructions_${line_size}}")
math(EXPR bound "${line_size} * ${most_per_read}")
message(STATUS "${line_size} bytes read at once: ${instructions_${line_size}} instructions; "
               "a byte at a time: ${instructions_1}, ${extra} more")
if(extra GREATER bound)
  message(FATAL_ERROR "Read a byte at a time, the line cost ${extra} instructions more than read at once, "
                      "more than ${most_per_read} for each of its ${line_size} reads.")
endif()
