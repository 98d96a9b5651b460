# Checks a release's artifacts as someone who downloads them would: the set
# is complete and holds nothing else, `sha256sum -c SHA256SUMS` verifies it,
# each package is of its architecture, and the program of each artifact is
# one for its machine and answers: natively, under its qemu emulator, under
# Wine. LINUX_LEGS is the file in which release.cmake lists the Linux legs.
#   cmake -DARTIFACTS=... -DVERSION=... -DLINUX_LEGS=... -DSOURCE_DIR=... -DWORK_DIR=... -P release_artifacts.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)
include(${LINUX_LEGS})

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(expected SHA256SUMS echo_child-${VERSION}-win64.zip)
foreach(leg ${linux_legs})
  list(GET ${leg} 1 architecture)
  list(APPEND expected echo-child_${VERSION}_${architecture}.deb echo_child-${VERSION}-${leg}.tar.gz)
endforeach()
file(GLOB found RELATIVE ${ARTIFACTS} ${ARTIFACTS}/*)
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

# The class (32 or 64 bits), byte order and machine an ELF program is built
# for, as its header holds them: e_ident[4..5] and e_machine. A system with
# qemu registered for foreign programs would run any of them.
function(check_machine program header)
  file(READ ${program} identity OFFSET 4 LIMIT 2 HEX)
  file(READ ${program} machine OFFSET 18 LIMIT 2 HEX)
  if(NOT "${identity}:${machine}" STREQUAL header)
    message(FATAL_ERROR "${program} is built for ${identity}:${machine}, not ${header} (class and byte order:e_machine)")
  endif()
endfunction()

# Runs PROGRAM... with two lines and checks the whole answer (execute_process
# gives the Windows program's CR LF as LF; the Windows suite checks the CR).
# A wrong answer is added to `problems`, reported once Wine is stopped.
file(WRITE ${WORK_DIR}/input "hello\nexit\n")
function(check_answers what)
  execute_process(COMMAND ${ARGN} one two INPUT_FILE ${WORK_DIR}/input TIMEOUT 60
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  set(n "\n")
  set(expected_output "argc=3${n}Exit to exit${n}Child echoing [hello]${n}Child echoing [exit]${n}Child stopping${n}")
  if(NOT status EQUAL 0 OR NOT output STREQUAL expected_output OR NOT errors STREQUAL "stderr output\n")
    set(problems "${problems}${what}: the program answered (${status}):\n${errors}${output}\n" PARENT_SCOPE)
  else()
    message(STATUS "${what}: the program answers")
  endif()
endfunction()

run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-win64.zip)
set(problems "")
foreach(leg ${linux_legs})
  list(GET ${leg} 1 architecture)
  list(GET ${leg} 2 header)
  list(GET ${leg} 4 emulator)
  if(emulator STREQUAL "-")
    set(emulator "")
  endif()
  set(package ${ARTIFACTS}/echo-child_${VERSION}_${architecture}.deb)
  run(dpkg-deb --field ${package} Architecture)
  if(NOT output STREQUAL "${architecture}\n")
    message(FATAL_ERROR "${package} is for '${output}'")
  endif()
  run(dpkg-deb --extract ${package} ${WORK_DIR}/deb-${architecture})
  run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-${leg}.tar.gz)
  set(folder ${WORK_DIR}/echo_child-${VERSION}-${leg})
  foreach(entry bin/echo_child share/man/man1/echo_child.1.gz README.md LICENSE)
    if(NOT EXISTS ${folder}/${entry})
      message(FATAL_ERROR "the ${leg} tarball lacks ${entry}")
    endif()
  endforeach()
  check_machine(${WORK_DIR}/deb-${architecture}/usr/bin/echo_child ${header})
  check_machine(${folder}/bin/echo_child ${header})
  check_answers("${architecture} package" ${emulator} ${WORK_DIR}/deb-${architecture}/usr/bin/echo_child)
  check_answers("${leg} tarball" ${emulator} ${folder}/bin/echo_child)
endforeach()

set(ENV{WINEPREFIX} ${WORK_DIR}/wine-prefix)
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
set(wine /usr/lib/wine/wine64)
run(sh ${SOURCE_DIR}/cmake/wine-server.sh start ${wine})
check_answers("Windows zip" ${wine} ${WORK_DIR}/echo_child-${VERSION}-win64/bin/echo_child.exe)
run(sh ${SOURCE_DIR}/cmake/wine-server.sh stop ${wine})
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
