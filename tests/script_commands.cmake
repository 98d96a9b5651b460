# What the test scripts share: commands that must succeed, a copy of the
# sources, a package made from a build's own CPack configuration, an install
# to a prefix of the test's own, and a Node project that uses the npm package.

# Runs a command in WORK_DIR and gives its output in `output`; a failure stops
# the script with that output.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 240)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

# Copies the sources in SOURCE_DIR to the new folder COPY, the sources only:
# from a git checkout the files it tracks, as the work tree has them; from
# anything else, such as an unpacked source archive, every file but those of
# .git and of build folders, whatever their names, told by the CMakeCache.txt
# in each. A build folder inside the sources, as IDEs make them, holds this
# very copy.
function(copy_sources SOURCE_DIR COPY)
  find_program(GIT git)
  set(files "")
  if(GIT)
    execute_process(COMMAND ${GIT} -c core.quotePath=false ls-files WORKING_DIRECTORY ${SOURCE_DIR}
                    RESULT_VARIABLE status OUTPUT_VARIABLE tracked ERROR_QUIET)
    string(REGEX MATCHALL "[^\n]+" tracked "${tracked}")
    # Sources unpacked inside another project's checkout are not tracked.
    list(FIND tracked CMakeLists.txt top_level)
    if(status EQUAL 0 AND top_level GREATER -1)
      set(files ${tracked})
    endif()
  endif()
  if(NOT files)
    file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
    set(left_out .git/)
    foreach(file ${found})
      if(file MATCHES "^(.+/)CMakeCache\\.txt$")
        list(APPEND left_out ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(file ${found})
      set(in_left_out FALSE)
      foreach(folder ${left_out})
        string(FIND "${file}" "${folder}" position)
        if(position EQUAL 0)
          set(in_left_out TRUE)
        endif()
      endforeach()
      if(NOT in_left_out)
        list(APPEND files ${file})
      endif()
    endforeach()
  endif()
  file(MAKE_DIRECTORY ${COPY})
  foreach(file ${files})
    # A tracked file may be deleted in the work tree, not yet committed.
    if(EXISTS ${SOURCE_DIR}/${file} OR IS_SYMLINK ${SOURCE_DIR}/${file})
      get_filename_component(folder ${COPY}/${file} DIRECTORY)
      file(COPY ${SOURCE_DIR}/${file} DESTINATION ${folder})
    endif()
  endforeach()
endfunction()

# Makes the package of one CPack generator from CONFIG in a WORK_DIR of its
# own, and gives its path in `package`.
function(make_package generator extension)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  run(${CPACK} --config ${CONFIG} -G ${generator} -B ${WORK_DIR})
  file(GLOB found ${WORK_DIR}/*.${extension})
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .${extension} in ${WORK_DIR}, found: ${found}")
  endif()
  set(package ${found} PARENT_SCOPE)
endfunction()

# The lists a build keeps of what was installed from it (install_manifest.txt,
# install_directories.txt) stay the user's own, for uninstalling what they
# installed: a test that installs or uninstalls sets them aside in WORK_DIR
# first and puts them back after; such tests hold the resource lock
# install_manifest.
set(install_lists install_manifest.txt install_directories.txt)
function(set_aside_install_lists BUILD_DIR)
  foreach(list ${install_lists})
    if(EXISTS ${BUILD_DIR}/${list})
      file(RENAME ${BUILD_DIR}/${list} ${WORK_DIR}/users_${list})
    endif()
  endforeach()
endfunction()
function(put_back_install_lists BUILD_DIR)
  foreach(list ${install_lists})
    if(EXISTS ${WORK_DIR}/users_${list})
      file(RENAME ${WORK_DIR}/users_${list} ${BUILD_DIR}/${list})
    else()
      file(REMOVE ${BUILD_DIR}/${list})
    endif()
  endforeach()
endfunction()

# Installs the build in BUILD_DIR to PREFIX, the user's install lists kept.
function(install_build BUILD_DIR PREFIX)
  set_aside_install_lists(${BUILD_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  put_back_install_lists(${BUILD_DIR})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: cmake --install ${BUILD_DIR}\n${output}")
  endif()
endfunction()

# Makes a Node project in PROJECT, which must not exist yet, and installs
# the npm package PACKAGE into it with NPM, as a user would but with no
# network: an empty npm cache of its own in WORK_DIR, --offline.
function(make_npm_project PROJECT PACKAGE)
  file(MAKE_DIRECTORY ${PROJECT})
  file(WRITE ${PROJECT}/package.json [[{ "name": "uses-echo-child", "version": "1.0.0", "private": true }
]])
  set(ENV{npm_config_cache} ${WORK_DIR}/npm-cache)
  set(ENV{npm_config_update_notifier} false)
  run(${CMAKE_COMMAND} -E chdir ${PROJECT} ${NPM} install --offline --no-audit --no-fund ${PACKAGE})
endfunction()
