# The copy of the sources that the rebuild tests make takes the sources
# only, wherever the build folder is and whatever its name: from a checkout
# the tracked files, from an unpacked archive all but the build folders.
#   cmake -DWORK_DIR=... -P copy_sources.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(tree ${WORK_DIR}/sources)
set(sources CMakeLists.txt src/program.cpp)
set(others notes.txt out/debug-notes.txt)
# Build folders as IDEs name them, one holding the other's copy.
set(build_files b/CMakeCache.txt b/program.o out/debug/CMakeCache.txt out/debug/copy/CMakeLists.txt)
foreach(file ${sources} ${others} ${build_files})
  file(WRITE ${tree}/${file} "${file}\n")
endforeach()

function(expect_copy name)
  file(REMOVE_RECURSE ${WORK_DIR}/copy)
  copy_sources(${tree} ${WORK_DIR}/copy)
  file(GLOB_RECURSE copied LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/copy ${WORK_DIR}/copy/*)
  list(SORT copied)
  set(expected ${ARGN})
  list(SORT expected)
  if(NOT copied STREQUAL expected)
    message(FATAL_ERROR "${name}: copied ${copied}, expected ${expected}")
  endif()
  message(STATUS "${name}: the copy holds ${copied}")
endfunction()

# Sources that no checkout tracks, as an unpacked archive's, even in a
# folder of echo_child's own checkout (WORK_DIR is in a build folder, which
# may be in one): a repository made there but tracking none of them yet is
# left out too.
find_program(GIT git)
if(GIT)
  run(${GIT} -C ${tree} init -q)
endif()
expect_copy("untracked sources" ${sources} ${others})

if(GIT)
  run(${GIT} -C ${tree} add ${sources})
  expect_copy("checkout" ${sources})
else()
  message(STATUS "git not found: the copy of a checkout goes untested")
endif()
