# What a newcomer sees when something is missing: each case must fail, and
# say what to install or which option to turn off.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... [-DGNU_CXX=g++] -P clear_errors.cmake

function(expect_failure name pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")  # CMake wraps its messages
  if(status EQUAL 0 OR NOT flat MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: expected a failure that says '${pattern}', got (${status}):\n${output}")
  endif()
  message(STATUS "${name}: fails and says so")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -G ${GENERATOR} -DECHO_CHILD_BUILD_BENCHMARK=OFF -DECHO_CHILD_INSTALL=OFF)

expect_failure("configure without GoogleTest" "install the Debian package libgtest-dev .*-DECHO_CHILD_BUILD_TESTS=OFF"
               ${configure} -B ${WORK_DIR}/without-googletest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(GNU_CXX)
  expect_failure("fuzz target with GCC" "ECHO_CHILD_FUZZ needs libFuzzer"
                 ${configure} -B ${WORK_DIR}/fuzz-with-gcc -DCMAKE_CXX_COMPILER=${GNU_CXX} -DECHO_CHILD_FUZZ=ON)
endif()
# A PATH without valgrind; the check comes before the script needs any other program.
file(MAKE_DIRECTORY ${WORK_DIR}/empty-path)
expect_failure("instructions benchmark without valgrind" "valgrind is not installed"
               ${CMAKE_COMMAND} -E env PATH=${WORK_DIR}/empty-path /bin/sh ${SOURCE_DIR}/bench/instructions.sh a b c)
