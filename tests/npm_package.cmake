# Starts the npm package's tests, tests/npm_package/*.test.js, with Node's
# test runner (node:test), handing them what they use in the environment
# (see tests/npm_package/helpers.js); inside a Wine session where the
# package carries Windows programs.
#   cmake -DPACKAGE=....tgz -DPROGRAMS=... -DNODE=... -DNPM=... -DNPX=... -DTSC=... -DSOURCE_DIR=... -DWORK_DIR=...
#         -P npm_package.cmake

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_answers.cmake)
file(STRINGS ${PROGRAMS} windows_programs REGEX "^win32 ")
set(wine "")
if(windows_programs)
  start_wine()
  set(wine WINE64=${wine64} WINE32=${wine32} WINE_ARM64=${wine_arm64_program} WINE_ARM64_PREFIX=${wine_arm64_prefix})
endif()
file(GLOB tests ${CMAKE_CURRENT_LIST_DIR}/npm_package/*.test.js)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PACKAGE=${PACKAGE} PROGRAMS=${PROGRAMS} NPM=${NPM} NPX=${NPX} TSC=${TSC}
                        SOURCE_DIR=${SOURCE_DIR} WORK_DIR=${WORK_DIR} ${wine}
                        ${NODE} --test ${tests}
                WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(windows_programs)
  stop_wine()
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the npm package's tests failed (${status})")
endif()
