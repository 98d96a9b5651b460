# Line and branch coverage of src/ per file, from the tests' runs: build
# with coverage_reset, run the tests, then build coverage_report (the
# coverage workflows do all three). A report to read; nothing checks a figure.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "ECHO_CHILD_COVERAGE needs gcc, whose gcov files gcovr reads")
endif()
find_program(GCOVR gcovr DOC "gcovr, for the coverage report (Debian: gcovr)")
if(NOT GCOVR)
  message(FATAL_ERROR "gcovr, which makes the coverage report, is not installed: "
                      "run tools/install-dependencies (Debian's gcovr), or install it yourself.")
endif()
# The gcov of this very compiler, named after its target and version as
# Debian names it (x86_64-w64-mingw32-gcov for the MinGW cross compiler).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "^[0-9]+" major "${CMAKE_CXX_COMPILER_VERSION}")
set(gcov_names ${machine}-gcov-${major} ${machine}-gcov)
if(NOT CMAKE_CROSSCOMPILING)
  list(APPEND gcov_names gcov-${major} gcov)
endif()
find_program(ECHO_CHILD_GCOV NAMES ${gcov_names} REQUIRED DOC "the gcov that reads this compiler's files")
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--coverage>)
add_link_options(--coverage)
set(coverage_options --root ${PROJECT_SOURCE_DIR} --filter ${PROJECT_SOURCE_DIR}/src/ --gcov-executable ${ECHO_CHILD_GCOV}
                     --exclude-unreachable-branches --exclude-throw-branches
                     # Wine's drive Z: leads back to / and the whole file system,
                     # from every prefix the tests make (the Wine lookup's too).
                     --exclude-directories ".*/dosdevices$"
                     ${PROJECT_BINARY_DIR})
add_custom_target(coverage_reset COMMAND ${CMAKE_COMMAND} -DDIR=${PROJECT_BINARY_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/scripts/coverage_reset.cmake
                  VERBATIM COMMENT "Removing the coverage counts of earlier runs")
add_custom_target(coverage_report
                  COMMAND ${GCOVR} ${coverage_options}
                  COMMAND ${GCOVR} --branches ${coverage_options}
                  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM
                  COMMENT "Line coverage, then branch coverage, of src/ from the tests run so far")
