# check_answers(WHAT PROGRAM...): runs PROGRAM... with two lines and checks
# the whole answer (execute_process gives the Windows program's CR LF as LF;
# the Windows suite checks the CR). A wrong answer is added to `problems`,
# for the script to report once Wine is stopped. start_wine() and
# stop_wine() run a Wine session in WORK_DIR, for programs run as
# `${wine64} PROGRAM`, the i686 ones `${wine32} PROGRAM`, and a session of
# arm64 Wine in a prefix of its own, for `${wine_arm64} PROGRAM`.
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

# One 64-bit prefix runs both, the i686 programs through 32-bit Wine.
macro(start_wine)
  set(ENV{WINEPREFIX} ${WORK_DIR}/wine-prefix)
  set(ENV{WINEDEBUG} -all)
  set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
  include(${SOURCE_DIR}/cmake/modules/wine.cmake)
  echo_child_find_wine(x86_64 wine64 wine64_package)
  echo_child_find_wine(i686 wine32 wine32_package)
  run(sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh start ${wine64} ${wine64_package})
  echo_child_find_wine(aarch64 wine_arm64_program wine_arm64_package)
  set(wine_arm64_prefix ${WORK_DIR}/wine-prefix-arm64)
  set(wine_arm64 ${CMAKE_COMMAND} -E env WINEPREFIX=${wine_arm64_prefix} ${wine_arm64_program})
  run(${CMAKE_COMMAND} -E env WINEPREFIX=${wine_arm64_prefix}
      sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh start ${wine_arm64_program} ${wine_arm64_package})
endmacro()

macro(stop_wine)
  run(sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh stop ${wine64})
  run(${CMAKE_COMMAND} -E env WINEPREFIX=${wine_arm64_prefix} sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh stop ${wine_arm64_program})
endmacro()
