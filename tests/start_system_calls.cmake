# The musl program's start makes no memory system call: its buffers are
# zero-filled at load, it has no heap, and musl's start-up maps nothing. The
# program is traced through one run to its end, by strace or by qemu's own
# trace, and no call that maps memory or moves the break may be among its
# calls. Run by CTest with
#   TRACE   the tracing command's words before its log file, as a list
#           (strace;-qq;-o or qemu-s390x-static;-strace;-D)
#   PROGRAM the program, and WORK_DIR for the log and the input
list(GET TRACE 0 tracer)
execute_process(COMMAND ${TRACE} /dev/null /bin/true RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
if(tracer MATCHES "strace$" AND NOT status EQUAL 0)
  message(STATUS "${tracer} cannot trace a program here (is ptrace permitted?): skipped")
  return()
endif()
set(log ${WORK_DIR}/system_calls.log)
file(MAKE_DIRECTORY ${WORK_DIR})
file(REMOVE ${log})
file(WRITE ${WORK_DIR}/input "a line\nexit\n")
execute_process(COMMAND ${TRACE} ${log} ${PROGRAM} INPUT_FILE ${WORK_DIR}/input OUTPUT_QUIET ERROR_VARIABLE errors
                RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0 OR NOT EXISTS ${log})
  message(FATAL_ERROR "the traced run failed (${status}): ${errors}")
endif()
file(STRINGS ${log} calls)
list(LENGTH calls count)
if(count LESS 4)
  message(FATAL_ERROR "the trace holds too few calls to be the program's: ${calls}")
endif()
list(FILTER calls INCLUDE REGEX "(^|[ \t])(brk|mmap|mmap2|munmap|mremap|mprotect)\\(")
if(calls)
  list(JOIN calls "\n" calls)
  message(FATAL_ERROR "${PROGRAM} maps memory or moves its break:\n${calls}")
endif()
message(STATUS "${PROGRAM}: ${count} system calls, none that maps memory")
