# What the test scripts share: commands that must succeed, and a package
# made from a build's own CPack configuration.

# Runs a command in WORK_DIR and gives its output in `output`; a failure stops
# the script with that output.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Makes the package of one CPack generator from CONFIG in a WORK_DIR of its
# own, and gives its path in `package`.
function(make_package generator extension)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  run(${CPACK} --config ${CONFIG} -G ${generator} -B ${WORK_DIR})
  file(GLOB found ${WORK_DIR}/*.${extension})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .${extension} in ${WORK_DIR}, found: ${found}")
  endif()
  set(package ${found} PARENT_SCOPE)
endfunction()
