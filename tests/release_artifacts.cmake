# Checks a release's artifacts as someone who downloads them would: the set
# is complete and holds nothing else, the npm package and the Python files
# each in their folder, `sha256sum -c SHA256SUMS` verifies it, each package
# is of its architecture, each .deb's modes are Debian's, each program in
# the npm package and the wheels (and their scripts) is one for its machine
# and the same file in all, and the
# program of each artifact answers: natively, under its target's qemu
# emulator, under Wine (the i686 program under 32-bit Wine, the arm64 one
# under arm64 Wine in qemu). The targets are
# those of SOURCE_DIR's targets.txt.
#   cmake -DARTIFACTS=... -DNPM_ARTIFACTS=... -DPYTHON_ARTIFACTS=... -DVERSION=... -DPYTHON=... -DSOURCE_DIR=...
#         -DWORK_DIR=... -P release_artifacts.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)
include(${SOURCE_DIR}/cmake/modules/targets.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# Each package manager's files in a folder of their own, where the other
# finds no candidate of its: the npm package alone, the wheels and the
# source distribution.
file(RELATIVE_PATH npm_folder ${ARTIFACTS} ${NPM_ARTIFACTS})
file(RELATIVE_PATH python_folder ${ARTIFACTS} ${PYTHON_ARTIFACTS})
set(expected SHA256SUMS echo_child-${VERSION}-win64.zip echo_child-${VERSION}-win32.zip echo_child-${VERSION}-winarm64.zip
             ${npm_folder}/echo-child-${VERSION}.tgz
             ${python_folder}/echo_child-${VERSION}.tar.gz)
echo_child_target_keys(legs)
set(linux_legs "")
foreach(leg ${legs})
  echo_child_target(${leg} target)
  if(target_wheel_tags)
    list(APPEND expected ${python_folder}/echo_child-${VERSION}-py3-none-${target_wheel_tags}.whl)
  endif()
  if(target_system STREQUAL "linux")
    list(APPEND linux_legs ${leg})
    list(APPEND expected echo-child_${VERSION}_${target_debian}.deb echo_child-${VERSION}-${leg}.tar.gz)
  endif()
endforeach()
file(GLOB_RECURSE found RELATIVE ${ARTIFACTS} ${ARTIFACTS}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${ARTIFACTS} should hold exactly\n  ${expected}\nit holds\n  ${found}")
endif()

execute_process(COMMAND sha256sum -c SHA256SUMS WORKING_DIRECTORY ${ARTIFACTS}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(STRINGS ${ARTIFACTS}/SHA256SUMS sums)
list(LENGTH sums sum_count)
list(LENGTH expected artifact_count)
math(EXPR artifact_count "${artifact_count} - 1")
if(NOT status EQUAL 0 OR NOT sum_count EQUAL artifact_count)
  message(FATAL_ERROR "SHA256SUMS should verify all ${artifact_count} artifacts (${status}):\n${output}")
endif()
message(STATUS "sha256sum -c SHA256SUMS:\n${output}")

include(${CMAKE_CURRENT_LIST_DIR}/program_header.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_answers.cmake)

# Each Linux leg's package and tarball: its architecture, its files, and a
# program for its machine that answers under the leg's emulator.
set(problems "")
foreach(leg ${linux_legs})
  echo_child_target(${leg} target)
  set(architecture ${target_debian})
  set(header ${target_format} ${target_bits} ${target_byte_order} ${target_machine})
  set(package ${ARTIFACTS}/echo-child_${VERSION}_${architecture}.deb)
  run(dpkg-deb --field ${package} Architecture)
  if(NOT output STREQUAL "${architecture}\n")
    message(FATAL_ERROR "${package} is for '${output}'")
  endif()
  # Modes as Debian wants them, whatever the builder's umask: folders 0755,
  # files 0644 or 0755, in the package's files, its control files and the
  # archive members that hold them.
  run(dpkg-deb --contents ${package})
  set(listing "${output}")
  execute_process(COMMAND dpkg-deb --ctrl-tarfile ${package} OUTPUT_FILE ${WORK_DIR}/control.tar COMMAND_ERROR_IS_FATAL ANY)
  run(tar tvf ${WORK_DIR}/control.tar)
  string(APPEND listing "${output}")
  run(ar tv ${package})
  string(REGEX REPLACE "(^|\n)rw" "\\1-rw" members "${output}")
  string(REGEX MATCHALL "[^\n]+" entries "${listing}${members}")
  foreach(entry ${entries})
    if(NOT entry MATCHES "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) ")
      message(FATAL_ERROR "${package}: an entry not 0755 or 0644: ${entry}")
    endif()
  endforeach()
  run(dpkg-deb --extract ${package} ${WORK_DIR}/deb-${architecture})
  run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-${leg}.tar.gz)
  set(folder ${WORK_DIR}/echo_child-${VERSION}-${leg})
  foreach(entry bin/echo_child share/man/man1/echo_child.1.gz README.md docs LICENSE)
    if(NOT EXISTS ${folder}/${entry})
      message(FATAL_ERROR "the ${leg} tarball lacks ${entry}")
    endif()
  endforeach()
  check_header(${WORK_DIR}/deb-${architecture}/usr/bin/echo_child ${header})
  check_header(${folder}/bin/echo_child ${header})
  check_answers("${architecture} package" ${target_emulator} ${WORK_DIR}/deb-${architecture}/usr/bin/echo_child)
  check_answers("${leg} tarball" ${target_emulator} ${folder}/bin/echo_child)
endforeach()

foreach(system win64 win32 winarm64)
  run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-${system}.zip)
endforeach()

foreach(system_and_leg win64:windows-x86_64 win32:windows-i686 winarm64:windows-aarch64)
  string(REPLACE ":" ";" system_and_leg ${system_and_leg})
  list(GET system_and_leg 0 system)
  list(GET system_and_leg 1 leg)
  echo_child_target(${leg} target)
  check_header(${WORK_DIR}/echo_child-${VERSION}-${system}/bin/echo_child.exe
               ${target_format} ${target_bits} ${target_byte_order} ${target_machine})
endforeach()

# Each target's program: in the npm package under its Node names, in its
# wheel, where it has them, the same file there as in its tarball, one for
# its machine, with its version.
file(MAKE_DIRECTORY ${WORK_DIR}/npm)
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/npm ${CMAKE_COMMAND} -E tar xf ${NPM_ARTIFACTS}/echo-child-${VERSION}.tgz)
foreach(leg ${legs})
  echo_child_target(${leg} target)
  set(header ${target_format} ${target_bits} ${target_byte_order} ${target_machine})
  set(program echo_child)
  if(target_system STREQUAL "windows")
    set(program echo_child.exe)
  endif()
  set(copies "")
  # The same file as the leg's tarball, whose program answers above.
  set(in_tarball ${WORK_DIR}/echo_child-${VERSION}-${leg}/bin/${program})
  if(EXISTS ${in_tarball})
    list(APPEND copies ${in_tarball})
  endif()
  if(target_node_platform)
    set(key ${target_node_platform}-${target_node_arch})
    if(target_node_endianness)
      string(APPEND key -${target_node_endianness})
    endif()
    list(APPEND copies ${WORK_DIR}/npm/package/bin/${key}/${program})
  endif()
  if(target_wheel_tags)
    # Unpacked by Debian's wheel tool, which checks each file against RECORD.
    run(${PYTHON} -m wheel unpack --dest ${WORK_DIR}/wheel-${leg}
        ${PYTHON_ARTIFACTS}/echo_child-${VERSION}-py3-none-${target_wheel_tags}.whl)
    # The wheel's script, the command on an environment's PATH, is the program too.
    set(unpacked ${WORK_DIR}/wheel-${leg}/echo_child-${VERSION})
    list(APPEND copies ${unpacked}/echo_child/bin/${program} ${unpacked}/echo_child-${VERSION}.data/scripts/${program})
  endif()
  set(first_sum "")
  foreach(copy ${copies})
    check_header(${copy} ${header})
    file(STRINGS ${copy} version_text REGEX "^echo_child ${VERSION}$" LIMIT_COUNT 1)
    if(NOT version_text)
      message(FATAL_ERROR "${copy} does not carry the text 'echo_child ${VERSION}'")
    endif()
    file(SHA256 ${copy} sum)
    if(first_sum AND NOT sum STREQUAL first_sum)
      message(FATAL_ERROR "the ${leg} program differs between its tarball, the npm package and its wheel: ${copies}")
    endif()
    set(first_sum ${sum})
  endforeach()
endforeach()

start_wine()
check_answers("Windows x86-64 zip" ${wine64} ${WORK_DIR}/echo_child-${VERSION}-win64/bin/echo_child.exe)
check_answers("Windows i686 zip" ${wine32} ${WORK_DIR}/echo_child-${VERSION}-win32/bin/echo_child.exe)
check_answers("Windows arm64 zip" ${wine_arm64} ${WORK_DIR}/echo_child-${VERSION}-winarm64/bin/echo_child.exe)
stop_wine()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
