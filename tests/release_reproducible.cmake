# Makes the release again from a copy of the sources in another folder, at
# another time, under another umask, time zone and locale, with another job
# count, as the reproducible-builds tools vary them, and checks that it gives
# the same SHA256SUMS: no build date, build path, file order, owner, mode or
# local time may reach an artifact.
#   cmake -DARTIFACTS=... -DSOURCE_DIR=... -DGENERATOR=... -DCONTACT=... -DWORK_DIR=... -P release_reproducible.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(copy ${WORK_DIR}/echo_child)
copy_sources(${SOURCE_DIR} ${copy})

set(contact "")
if(CONTACT)
  set(contact "-DCPACK_PACKAGE_CONTACT=${CONTACT}")
endif()
# The other of each pair from the one this test runs under.
execute_process(COMMAND sh -c umask OUTPUT_VARIABLE umask OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(other_umask 0077)
if(umask STREQUAL "0077")
  set(other_umask 0022)
endif()
set(other_zone GMT-14)  # UTC+14, the day ahead of UTC
if("$ENV{TZ}" STREQUAL other_zone)
  set(other_zone GMT+12)
endif()
set(locale "$ENV{LC_ALL}")
if(NOT locale)
  set(locale "$ENV{LANG}")
endif()
set(other_locale C.UTF-8)
if(locale MATCHES "^C\\.(UTF-8|utf8)$")
  set(other_locale POSIX)
endif()
set(other_jobs 2)
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "2")
  set(other_jobs 3)
endif()
set(varied ${CMAKE_COMMAND} -E env TZ=${other_zone} LC_ALL=${other_locale} LANG=${other_locale} CMAKE_BUILD_PARALLEL_LEVEL=${other_jobs}
           sh -c "umask ${other_umask} && exec \"$@\"" sh)
message(STATUS "the second release: umask ${other_umask}, TZ=${other_zone}, LC_ALL=${other_locale}, ${other_jobs} jobs, in ${copy}")
run(${varied} ${CMAKE_COMMAND} -S ${copy} -B ${copy}/build -G ${GENERATOR} -DECHO_CHILD_RELEASE=ON ${contact})
# The whole release again, which takes minutes: its own time-out ends only a hang.
execute_process(COMMAND ${varied} ${CMAKE_COMMAND} --build ${copy}/build RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 3000)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the second release failed (${status}):\n${output}")
endif()

file(READ ${ARTIFACTS}/SHA256SUMS first)
file(READ ${copy}/build/artifacts/SHA256SUMS second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the same sources made another release:\n${ARTIFACTS}/SHA256SUMS:\n${first}\n"
                      "${copy}/build/artifacts/SHA256SUMS:\n${second}")
endif()
message(STATUS "the release made again gives the same SHA256SUMS:\n${second}")
