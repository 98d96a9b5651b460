# Run by the install before it installs anything: adds to RECORD the folders
# of INSTALL_DIRECTORIES (relative to the install prefix) that do not exist
# yet, with every missing folder above them, so that uninstall.cmake removes
# what the install made and nothing that was there before. Folders recorded
# by an earlier install that still exist stay in the record. A component's
# install (as CPack makes the Debian package) records nothing: the uninstall
# reads install_manifest.txt, which only a whole install writes.
if(CMAKE_INSTALL_COMPONENT)
  return()
endif()
set(created "")
if(EXISTS "${record}")
  file(STRINGS "${record}" recorded)
  foreach(directory IN LISTS recorded)
    if(IS_DIRECTORY "${directory}")
      list(APPEND created "${directory}")
    endif()
  endforeach()
endif()
foreach(directory IN LISTS install_directories)
  if(NOT IS_ABSOLUTE "${directory}")
    set(directory "${CMAKE_INSTALL_PREFIX}/${directory}")
  endif()
  set(directory "$ENV{DESTDIR}${directory}")
  cmake_path(NORMAL_PATH directory)
  string(REGEX REPLACE "(.)/$" "\\1" directory "${directory}")
  while(NOT EXISTS "${directory}")
    list(APPEND created "${directory}")
    cmake_path(GET directory PARENT_PATH directory)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES created)
# Deepest first: a folder sorts after every folder above it.
list(SORT created ORDER DESCENDING)
list(JOIN created "\n" lines)
file(WRITE "${record}" "${lines}")
