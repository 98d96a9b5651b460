# What a newcomer sees when something is missing: each case must fail, and
# say what to install or which option to set. A tool is missing where PATH
# is a directory without it and CMake searches no system path.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... [-DGNU_CXX=g++] -P clear_errors.cmake

function(expect_failure name pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")  # CMake wraps its messages
  # That message alone: no errors of CMake's own after it.
  string(REGEX MATCHALL "CMake Error" errors "${output}")
  list(LENGTH errors error_count)
  if(status EQUAL 0 OR NOT flat MATCHES "${pattern}" OR error_count GREATER 1)
    message(FATAL_ERROR "${name}: expected a failure that says '${pattern}' and nothing else, got (${status}):\n${output}")
  endif()
  message(STATUS "${name}: fails and says so")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(options -DECHO_CHILD_BUILD_BENCHMARK=OFF -DECHO_CHILD_INSTALL=OFF)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -G ${GENERATOR} ${options})

expect_failure("configure without GoogleTest" "install the Debian package libgtest-dev .*-DECHO_CHILD_BUILD_TESTS=OFF"
               ${configure} -B ${WORK_DIR}/without-googletest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
if(GNU_CXX)
  expect_failure("fuzz target with GCC" "ECHO_CHILD_FUZZ needs libFuzzer"
                 ${configure} -B ${WORK_DIR}/fuzz-with-gcc -DCMAKE_CXX_COMPILER=${GNU_CXX} -DECHO_CHILD_FUZZ=ON)
endif()
expect_failure("sanitizers with static linking" "configure with -DECHO_CHILD_STATIC=OFF"
               ${configure} -B ${WORK_DIR}/sanitize-static -DECHO_CHILD_SANITIZE=ON -DECHO_CHILD_STATIC=ON)

file(MAKE_DIRECTORY ${WORK_DIR}/empty-path)
set(without_tools ${CMAKE_COMMAND} -E env --unset=CXX PATH=${WORK_DIR}/empty-path ${CMAKE_COMMAND} -S ${SOURCE_DIR}
                  -G Ninja -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF)
expect_failure("configure without Ninja" "Ninja, the presets' build tool, is not installed: run tools/install-dependencies build"
               ${without_tools} -B ${WORK_DIR}/without-ninja)
find_program(NINJA NAMES ninja-build ninja)
if(NINJA)
  expect_failure("configure without a compiler" "No C\\+\\+ compiler is installed: run tools/install-dependencies build"
                 ${without_tools} -B ${WORK_DIR}/without-compiler -DCMAKE_MAKE_PROGRAM=${NINJA})
  expect_failure("Windows build without MinGW-w64" "MinGW-w64 .* is not installed: run tools/install-dependencies all"
                 ${without_tools} -B ${WORK_DIR}/without-mingw -DCMAKE_MAKE_PROGRAM=${NINJA}
                 -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake)
  expect_failure("32-bit Windows build without MinGW-w64" "MinGW-w64 \\(i686-.* is not installed: .*g\\+\\+-mingw-w64-i686"
                 ${without_tools} -B ${WORK_DIR}/without-mingw-i686 -DCMAKE_MAKE_PROGRAM=${NINJA}
                 -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake -DECHO_CHILD_WINDOWS_PROCESSOR=i686)
  expect_failure("arm64 build without its cross compiler" "cross compiler .* is not installed: run tools/install-dependencies all"
                 ${without_tools} -B ${WORK_DIR}/without-aarch64 -DCMAKE_MAKE_PROGRAM=${NINJA}
                 -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/linux-cross.cmake -DECHO_CHILD_TARGET=arm64)
  expect_failure("cross build for no target" "needs -DECHO_CHILD_TARGET=NAME .*: arm64 armhf"
                 ${without_tools} -B ${WORK_DIR}/without-target -DCMAKE_MAKE_PROGRAM=${NINJA}
                 -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/linux-cross.cmake)
endif()
if(NINJA AND GNU_CXX)
  # Every folder on PATH that holds a gcovr, out of every search (a list, so
  # given in an initial cache); the build tool, which may be in one of them,
  # given by its path, and so Ninja whatever the generator of this build.
  string(REPLACE ":" ";" path "$ENV{PATH}")
  set(holding_gcovr "")
  foreach(directory ${path})
    if(EXISTS ${directory}/gcovr)
      list(APPEND holding_gcovr ${directory})
    endif()
  endforeach()
  file(WRITE ${WORK_DIR}/without-gcovr.cmake "set(CMAKE_IGNORE_PATH [[${holding_gcovr}]] CACHE STRING \"\")\n")
  expect_failure("coverage without gcovr" "gcovr, which makes the coverage report, is not installed: run tools/install-dependencies"
                 ${CMAKE_COMMAND} -S ${SOURCE_DIR} -G Ninja ${options} -B ${WORK_DIR}/coverage-without-gcovr -C ${WORK_DIR}/without-gcovr.cmake
                 -DCMAKE_MAKE_PROGRAM=${NINJA} -DCMAKE_CXX_COMPILER=${GNU_CXX} -DECHO_CHILD_COVERAGE=ON)
endif()
expect_failure("Windows tests without Wine" "Wine is not installed .* run tools/install-dependencies all"
               ${CMAKE_COMMAND} -E env WINEPREFIX=${WORK_DIR}/wine-prefix
               /bin/sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh start ${WORK_DIR}/empty-path/wine64)
# The check comes before the script needs any other program.
expect_failure("instructions benchmark without valgrind" "valgrind is not installed"
               ${CMAKE_COMMAND} -E env PATH=${WORK_DIR}/empty-path /bin/sh ${SOURCE_DIR}/bench/instructions.sh a b c)
