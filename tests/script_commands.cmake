# What the test scripts share: commands that must succeed, a package made
# from a build's own CPack configuration, and an install to a prefix of the
# test's own.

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

# Installs the build in BUILD_DIR to PREFIX. The build's list of installed
# files stays the user's own, for uninstalling what they installed from it;
# tests that install hold the resource lock install_manifest.
function(install_build BUILD_DIR PREFIX)
  set(manifest ${BUILD_DIR}/install_manifest.txt)
  set(saved ${WORK_DIR}/users_install_manifest.txt)
  if(EXISTS ${manifest})
    file(RENAME ${manifest} ${saved})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(EXISTS ${saved})
    file(RENAME ${saved} ${manifest})
  else()
    file(REMOVE ${manifest})
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: cmake --install ${BUILD_DIR}\n${output}")
  endif()
endfunction()
