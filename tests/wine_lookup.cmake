# Which Wine the Windows builds' tests run under: one on PATH before
# Debian's, which is not on PATH (here a stand-in that is never run); where
# there is none, a configure step and a first test that say what to
# install; where 32-bit Wine is missing, a first test that names it.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DGENERATOR=... -P wine_lookup.cmake

include(${SOURCE_DIR}/cmake/modules/wine.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/path)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -G ${GENERATOR} -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake
              -DECHO_CHILD_BUILD_BENCHMARK=OFF -DECHO_CHILD_INSTALL=OFF)

# Configures the Windows build for processor in WORK_DIR/name with PATH and
# the further options given, and gives the Wine its tests start in `wine`
# and what the configure step said in `output`.
function(configure_windows name processor path)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PATH=${path}
                          ${configure} -B ${WORK_DIR}/${name} -DECHO_CHILD_WINDOWS_PROCESSOR=${processor} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}: the configure step failed (${status}):\n${output}")
  endif()
  file(STRINGS ${WORK_DIR}/${name}/tests/CTestTestfile.cmake start REGEX "^add_test\\(\\[=\\[wine_start\\]=\\]")
  if(NOT start MATCHES "\"start\" \"([^\"]+)\"")
    message(FATAL_ERROR "${name}: no wine_start test in ${WORK_DIR}/${name}/tests/CTestTestfile.cmake")
  endif()
  set(wine ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(output "${output}" PARENT_SCOPE)
endfunction()

foreach(processor_and_name x86_64:wine64 i686:wine)
  string(REPLACE ":" ";" processor_and_name ${processor_and_name})
  list(GET processor_and_name 0 processor)
  list(GET processor_and_name 1 name)
  file(WRITE ${WORK_DIR}/path/${name} "#!/bin/sh\nexit 1\n")
  file(CHMOD ${WORK_DIR}/path/${name} PERMISSIONS OWNER_READ OWNER_EXECUTE)
  configure_windows(on-path-${processor} ${processor} "${WORK_DIR}/path:$ENV{PATH}")
  if(NOT wine STREQUAL "${WORK_DIR}/path/${name}")
    message(FATAL_ERROR "${processor}: the tests run ${wine}, not the ${name} on PATH (${WORK_DIR}/path/${name})")
  endif()
  message(STATUS "${processor}: the tests run the ${name} on PATH")
endforeach()

# None on PATH, and Debian's ignored: the configure step and the first test
# say what to install.
configure_windows(without-wine x86_64 "$ENV{PATH}" -DCMAKE_IGNORE_PATH=/usr/lib/wine)
string(REGEX REPLACE "[ \n]+" " " flat "${output}")  # CMake wraps its messages
if(NOT flat MATCHES "Wine \\(wine64\\) is not installed, so the Windows tests cannot run: .* install wine64")
  message(FATAL_ERROR "without Wine: the configure step does not say what to install; it said:\n${output}")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK_DIR}/without-wine --output-on-failure -R "^wine_start$"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
if(status EQUAL 0 OR NOT output MATCHES "Wine is not installed [^\n]* install wine64")
  message(FATAL_ERROR "without Wine: wine_start should fail and say what to install, got (${status}):\n${output}")
endif()
message(STATUS "without Wine: the configure step and wine_start say what to install")

# 64-bit Wine without its 32-bit half, as Debian's wine runs when wine32 is
# missing: the 32-bit prefix cannot start, and wine_start says what to install.
echo_child_find_wine(x86_64 wine64 package)
if(EXISTS ${wine64})
  file(MAKE_DIRECTORY ${WORK_DIR}/wine64-only)
  file(WRITE ${WORK_DIR}/wine64-only/wine "#!/bin/sh\nexec ${wine64} \"$@\"\n")
  file(CHMOD ${WORK_DIR}/wine64-only/wine PERMISSIONS OWNER_READ OWNER_EXECUTE)
  get_filename_component(wine_directory ${wine64} DIRECTORY)
  file(CREATE_LINK ${wine_directory}/wineserver ${WORK_DIR}/wine64-only/wineserver SYMBOLIC)
  set(session ${CMAKE_COMMAND} -E env WINEPREFIX=${WORK_DIR}/wine64-only/prefix WINEDEBUG=-all WINEARCH=win32
              sh ${SOURCE_DIR}/cmake/scripts/wine-server.sh)
  echo_child_find_wine(i686 wine32 package)
  execute_process(COMMAND ${session} start ${WORK_DIR}/wine64-only/wine ${package}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  execute_process(COMMAND ${session} stop ${WORK_DIR}/wine64-only/wine TIMEOUT 120)
  if(status EQUAL 0 OR NOT output MATCHES "Wine did not start .* is wine32:i386 .* installed\\?")
    message(FATAL_ERROR "without 32-bit Wine: wine_start should fail and name wine32:i386, got (${status}):\n${output}")
  endif()
  message(STATUS "without 32-bit Wine: wine_start says what to install")
endif()
