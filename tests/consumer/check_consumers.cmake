# Installs echo_child to a fresh prefix, its licence, README and documents
# with it, then configures, builds and tests the consumer project once for
# each way of getting echo_child; each must run its own one test and list no
# test of echo_child's. With MUSL true, a consumer that builds echo_child itself must
# build it against musl, as the installed one is.
#   cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DMUSL=ON|OFF -P check_consumers.cmake

include(${CMAKE_CURRENT_LIST_DIR}/../script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
install_build(${BUILD_DIR} ${WORK_DIR}/prefix)
foreach(document LICENSE README.md docs)
  if(NOT EXISTS ${WORK_DIR}/prefix/share/doc/echo_child/${document})
    message(FATAL_ERROR "the install lacks share/doc/echo_child/${document}")
  endif()
endforeach()

foreach(way find_package add_subdirectory FetchContent)
  set(build ${WORK_DIR}/${way})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${build} -G ${GENERATOR} -DECHO_CHILD_WAY=${way}
      -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DECHO_CHILD_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release)
  if(MUSL AND NOT way STREQUAL "find_package" AND NOT output MATCHES "echo_child is linked against musl")
    message(FATAL_ERROR "${way}: echo_child was not built against musl:\n${output}")
  endif()
  run(${CMAKE_COMMAND} --build ${build})
  run(${CMAKE_CTEST_COMMAND} --test-dir ${build} --output-on-failure)
  run(${CMAKE_CTEST_COMMAND} --test-dir ${build} -N)
  if(NOT output MATCHES "Total Tests: 1\n" OR NOT output MATCHES "talks_to_echo_child")
    message(FATAL_ERROR "${way}: the consumer should list its one test only:\n${output}")
  endif()
  message(STATUS "${way}: the consumer built and ran its test")
endforeach()
