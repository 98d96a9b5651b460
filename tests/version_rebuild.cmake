# Builds the program from a copy of the sources, gives the copy a new
# version in its VERSION file and checks that the build then recompiles
# src/version.cpp and no other source, and that the program carries the new
# version.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -DCXX=... [-DC=...] -P version_rebuild.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(copy ${WORK_DIR}/echo_child)
copy_sources(${SOURCE_DIR} ${copy})

set(build ${copy}/build)
set(compilers -DCMAKE_CXX_COMPILER=${CXX})
if(C)
  list(APPEND compilers -DCMAKE_C_COMPILER=${C})
endif()
run(${CMAKE_COMMAND} -S ${copy} -B ${build} -G Ninja -DCMAKE_BUILD_TYPE=Release ${compilers}
    -DECHO_CHILD_BUILD_TESTS=OFF -DECHO_CHILD_BUILD_BENCHMARK=OFF -DECHO_CHILD_INSTALL=OFF)
run(${CMAKE_COMMAND} --build ${build})

# The new version in VERSION, where it stands: the build itself configures
# again and compiles what the version changed.
set(new_version 99.0.0)
file(WRITE ${copy}/VERSION "${new_version}\n")

run(${CMAKE_COMMAND} --build ${build})
string(REGEX MATCHALL "Building [A-Z]+ object [^\n]*" compiles "${output}")
if(NOT compiles MATCHES "src/version\\.cpp")
  message(FATAL_ERROR "a new version did not recompile src/version.cpp:\n${output}")
endif()
list(FILTER compiles EXCLUDE REGEX "src/version\\.cpp")
if(compiles)
  message(FATAL_ERROR "a new version recompiles more than src/version.cpp:\n${output}")
endif()

file(STRINGS ${build}/echo_child version_text REGEX "^echo_child ${new_version}$" LIMIT_COUNT 1)
if(NOT version_text)
  message(FATAL_ERROR "the rebuilt program does not carry 'echo_child ${new_version}'")
endif()
