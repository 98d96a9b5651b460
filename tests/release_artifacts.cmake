# Checks a release's artifacts as someone who downloads them would: the set
# is complete and holds nothing else, `sha256sum -c SHA256SUMS` verifies it,
# each package is of its architecture, and the program of each artifact
# answers: natively, under qemu-aarch64-static, under Wine (the i686
# program under 32-bit Wine).
#   cmake -DARTIFACTS=... -DVERSION=... -DSOURCE_DIR=... -DWORK_DIR=... -P release_artifacts.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(expected SHA256SUMS echo-child_${VERSION}_amd64.deb echo-child_${VERSION}_arm64.deb
             echo_child-${VERSION}-linux-arm64.tar.gz echo_child-${VERSION}-linux-x86_64.tar.gz
             echo_child-${VERSION}-win64.zip echo_child-${VERSION}-win32.zip)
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

# Runs PROGRAM... with two lines and checks the whole answer (execute_process
# gives the Windows program's CR LF as LF; the Windows suite checks the CR).
# A wrong answer is added to `problems`, reported once Wine is stopped.
file(WRITE ${WORK_DIR}/input "hello\nexit\n")
# The machine an ELF program is built for, from its header's e_machine
# (little-endian on both): 3e00 is x86-64, b700 arm64. A system with qemu
# registered for foreign programs would run either.
function(check_machine program machine)
  file(READ ${program} header OFFSET 18 LIMIT 2 HEX)
  if(NOT header STREQUAL machine)
    message(FATAL_ERROR "${program} is built for machine ${header}, not ${machine}")
  endif()
endfunction()

# The machine a Windows program is built for, from its PE header's Machine
# field (little-endian, after the PE signature at the offset that the DOS
# header gives at 0x3c): 6486 is x86-64, 4c01 i386.
function(check_pe_machine program machine)
  file(READ ${program} offset OFFSET 60 LIMIT 4 HEX)
  string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1" offset "${offset}")
  math(EXPR offset "${offset}")
  file(READ ${program} header OFFSET ${offset} LIMIT 6 HEX)
  if(NOT header STREQUAL "50450000${machine}")
    message(FATAL_ERROR "${program} is not a PE program for machine ${machine} (its header: ${header})")
  endif()
endfunction()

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

foreach(architecture amd64 arm64)
  set(package ${ARTIFACTS}/echo-child_${VERSION}_${architecture}.deb)
  run(dpkg-deb --field ${package} Architecture)
  if(NOT output STREQUAL "${architecture}\n")
    message(FATAL_ERROR "${package} is for '${output}'")
  endif()
  run(dpkg-deb --extract ${package} ${WORK_DIR}/deb-${architecture})
endforeach()
foreach(system x86_64 arm64)
  run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-linux-${system}.tar.gz)
  set(folder ${WORK_DIR}/echo_child-${VERSION}-linux-${system})
  foreach(entry bin/echo_child share/man/man1/echo_child.1.gz README.md LICENSE)
    if(NOT EXISTS ${folder}/${entry})
      message(FATAL_ERROR "the ${system} tarball lacks ${entry}")
    endif()
  endforeach()
endforeach()
foreach(system win64 win32)
  run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-${system}.zip)
endforeach()

check_machine(${WORK_DIR}/deb-amd64/usr/bin/echo_child 3e00)
check_machine(${WORK_DIR}/echo_child-${VERSION}-linux-x86_64/bin/echo_child 3e00)
check_machine(${WORK_DIR}/deb-arm64/usr/bin/echo_child b700)
check_machine(${WORK_DIR}/echo_child-${VERSION}-linux-arm64/bin/echo_child b700)
check_pe_machine(${WORK_DIR}/echo_child-${VERSION}-win64/bin/echo_child.exe 6486)
check_pe_machine(${WORK_DIR}/echo_child-${VERSION}-win32/bin/echo_child.exe 4c01)
set(problems "")
check_answers("amd64 package" ${WORK_DIR}/deb-amd64/usr/bin/echo_child)
check_answers("x86-64 tarball" ${WORK_DIR}/echo_child-${VERSION}-linux-x86_64/bin/echo_child)
check_answers("arm64 package" qemu-aarch64-static ${WORK_DIR}/deb-arm64/usr/bin/echo_child)
check_answers("arm64 tarball" qemu-aarch64-static ${WORK_DIR}/echo_child-${VERSION}-linux-arm64/bin/echo_child)

set(ENV{WINEPREFIX} ${WORK_DIR}/wine-prefix)
set(ENV{WINEDEBUG} -all)
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
# One 64-bit prefix runs both, the i686 program through 32-bit Wine.
include(${SOURCE_DIR}/cmake/wine.cmake)
echo_child_find_wine(x86_64 wine64 wine64_package)
echo_child_find_wine(i686 wine32 wine32_package)
run(sh ${SOURCE_DIR}/cmake/wine-server.sh start ${wine64} ${wine64_package})
check_answers("Windows x86-64 zip" ${wine64} ${WORK_DIR}/echo_child-${VERSION}-win64/bin/echo_child.exe)
check_answers("Windows i686 zip" ${wine32} ${WORK_DIR}/echo_child-${VERSION}-win32/bin/echo_child.exe)
run(sh ${SOURCE_DIR}/cmake/wine-server.sh stop ${wine64})
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
