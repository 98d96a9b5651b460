# Uninstalls what `cmake --install` put in place from this build directory:
# the files listed in install_manifest.txt, then the folders the installs
# made (install_directories.txt), each only once it is empty.
#   $(command -v sudo) cmake -P build/native/uninstall.cmake
cmake_minimum_required(VERSION 3.21)
foreach(list install_manifest.txt install_directories.txt)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${list})
    message(FATAL_ERROR "${CMAKE_CURRENT_LIST_DIR}/${list} is missing: nothing was installed from this build")
  endif()
endforeach()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/install_manifest.txt files)
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
endforeach()
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/install_directories.txt directories)
foreach(directory IN LISTS directories)
  if(NOT IS_DIRECTORY "${directory}")
    continue()
  endif()
  file(GLOB entries LIST_DIRECTORIES true "${directory}/*" "${directory}/.*")
  if(NOT entries)
    message(STATUS "Removing: ${directory}/")
    file(REMOVE_RECURSE "${directory}")  # empty, as just seen
  endif()
endforeach()
