# Makes the release again from a copy of the sources in another folder, at
# another time, and checks that it gives the same SHA256SUMS: no build date,
# build path, file order or owner may reach an artifact.
#   cmake -DARTIFACTS=... -DSOURCE_DIR=... -DGENERATOR=... -DCONTACT=... -DWORK_DIR=... -P release_reproducible.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(copy ${WORK_DIR}/echo_child)
copy_sources(${SOURCE_DIR} ${copy})

set(contact "")
if(CONTACT)
  set(contact "-DCPACK_PACKAGE_CONTACT=${CONTACT}")
endif()
run(${CMAKE_COMMAND} -S ${copy} -B ${copy}/build -G ${GENERATOR} -DECHO_CHILD_RELEASE=ON ${contact})
run(${CMAKE_COMMAND} --build ${copy}/build)

file(READ ${ARTIFACTS}/SHA256SUMS first)
file(READ ${copy}/build/artifacts/SHA256SUMS second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the same sources made another release:\n${ARTIFACTS}/SHA256SUMS:\n${first}\n"
                      "${copy}/build/artifacts/SHA256SUMS:\n${second}")
endif()
message(STATUS "the release made again gives the same SHA256SUMS:\n${second}")
