# A long line read a byte at a time costs about what it costs read at once,
# plus the same for each read however long the line: callgrind counts the
# instructions of the runs of PROGRAM, which are exact where a time is not.
# A search that went over the bytes read before at each read would cost in
# proportion to the square of the line's length. What one read costs is
# the optimiser's, so the check is how the cost grows: the extra cost of
# reading a line four times as long a byte at a time must be about four
# times as much, where a square would make it sixteen.
#   cmake -DVALGRIND=... -DPROGRAM=... -DWORK_DIR=... -P byte_reads_cost.cmake
set(short_line 10000)
set(long_line 40000)  # within the splitter's buffer: one piece, as the short line
set(most_growth 6)
foreach(line_size ${short_line} ${long_line})
  foreach(read_size 1 ${line_size})
    execute_process(COMMAND ${VALGRIND} -q --tool=callgrind --callgrind-out-file=${WORK_DIR}/callgrind.${line_size}.${read_size}
                            ${PROGRAM} ${line_size} ${read_size}
                    RESULT_VARIABLE status TIMEOUT 120)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The run over a line of ${line_size} bytes in reads of ${read_size} ended with ${status}.")
    endif()
    file(STRINGS ${WORK_DIR}/callgrind.${line_size}.${read_size} summary REGEX "^summary: [0-9]+$")
    string(REGEX REPLACE "^summary: " "" instructions_${read_size} "${summary}")
  endforeach()
  math(EXPR extra_${line_size} "${instructions_1} - ${instructions_${line_size}}")
  math(EXPR per_read "${extra_${line_size}} / ${line_size}")
  message(STATUS "${line_size} bytes read at once: ${instructions_${line_size}} instructions; "
                 "a byte at a time: ${instructions_1}, ${extra_${line_size}} more, ${per_read} a read")
endforeach()
math(EXPR bound "${extra_${short_line}} * ${most_growth}")
if(extra_${long_line} GREATER bound)
  message(FATAL_ERROR "Read a byte at a time, a line of ${long_line} bytes cost ${extra_${long_line}} instructions more "
                      "than read at once, one of ${short_line} bytes ${extra_${short_line}}: more than ${most_growth} "
                      "times as much for four times the reads, where the same for each read would be four.")
endif()
