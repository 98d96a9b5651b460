# Installs the build, uninstalls it as docs/packages.md says (uninstall.cmake in the
# build directory) and checks that everything the install made is gone, and
# nothing else: into a prefix that does not exist yet, the prefix goes too;
# into one where some folders are there already, those stay, as does a folder
# the install made and that holds a file of someone else's. Installed twice
# over, the second install making no folder, the uninstall still removes them.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P uninstall.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Installs to PREFIX once per TIMES, then uninstalls; fails with what is left
# when the folders and files under WORK_DIR are not EXPECTED.
function(install_and_uninstall prefix times expected)
  set_aside_install_lists(${BUILD_DIR})
  foreach(time RANGE 1 ${times})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      break()
    endif()
    if(time EQUAL 1 AND DEFINED foreign_file)
      file(TOUCH ${foreign_file})
    endif()
  endforeach()
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${BUILD_DIR}/uninstall.cmake
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  put_back_install_lists(${BUILD_DIR})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install or uninstall failed:\n${output}")
  endif()
  file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
  list(FILTER left EXCLUDE REGEX "^users_")
  list(SORT left)
  if(NOT "${left}" STREQUAL "${expected}")
    message(FATAL_ERROR "after the uninstall, expected [${expected}] under ${WORK_DIR}, found [${left}]:\n${output}")
  endif()
endfunction()

install_and_uninstall(${WORK_DIR}/fresh/prefix 1 "")
install_and_uninstall(${WORK_DIR}/fresh/prefix 2 "")
message(STATUS "an install to a new prefix leaves nothing behind, installed once or twice")

file(MAKE_DIRECTORY ${WORK_DIR}/used/bin ${WORK_DIR}/used/share/man)
set(foreign_file ${WORK_DIR}/used/share/doc/echo_child/notes.txt)
install_and_uninstall(${WORK_DIR}/used 1
                      "used;used/bin;used/share;used/share/doc;used/share/doc/echo_child;used/share/doc/echo_child/notes.txt;used/share/man")
message(STATUS "folders that were there, and a file of someone else's with its folder, stay")
