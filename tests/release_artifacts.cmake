# Checks a release's artifacts as someone who downloads them would: the set
# is complete and holds nothing else, `sha256sum -c SHA256SUMS` verifies it,
# each package is of its architecture, each program in the npm package and
# the wheels is one for its machine and the same file in both, and the
# program of each artifact answers: natively, under qemu-aarch64-static,
# under Wine. TARGETS is the release's list of targets (release.cmake).
#   cmake -DARTIFACTS=... -DVERSION=... -DTARGETS=... -DSOURCE_DIR=... -DWORK_DIR=... -P release_artifacts.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(expected SHA256SUMS echo-child_${VERSION}_amd64.deb echo-child_${VERSION}_arm64.deb
             echo_child-${VERSION}-linux-arm64.tar.gz echo_child-${VERSION}-linux-x86_64.tar.gz
             echo_child-${VERSION}-win64.zip echo-child-${VERSION}.tgz)
file(STRINGS ${TARGETS} targets)
foreach(target ${targets})
  separate_arguments(target UNIX_COMMAND "${target}")
  list(GET target 3 wheel_tag)
  list(APPEND expected echo_child-${VERSION}-py3-none-${wheel_tag}.whl)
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

include(${CMAKE_CURRENT_LIST_DIR}/program_header.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/program_answers.cmake)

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
run(${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo_child-${VERSION}-win64.zip)

check_header(${WORK_DIR}/deb-amd64/usr/bin/echo_child elf 64 little 0x3e)
check_header(${WORK_DIR}/echo_child-${VERSION}-linux-x86_64/bin/echo_child elf 64 little 0x3e)
check_header(${WORK_DIR}/deb-arm64/usr/bin/echo_child elf 64 little 0xb7)
check_header(${WORK_DIR}/echo_child-${VERSION}-linux-arm64/bin/echo_child elf 64 little 0xb7)
check_header(${WORK_DIR}/echo_child-${VERSION}-win64/bin/echo_child.exe pe 64 little 0x8664)

# Each target's program: in the npm package under its Node names, in its
# wheel, the same file in both, and one for its machine.
file(MAKE_DIRECTORY ${WORK_DIR}/npm)
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/npm ${CMAKE_COMMAND} -E tar xf ${ARTIFACTS}/echo-child-${VERSION}.tgz)
foreach(target ${targets})
  separate_arguments(target UNIX_COMMAND "${target}")
  list(GET target 0 leg)
  list(GET target 1 platform)
  list(GET target 2 arch)
  list(GET target 3 wheel_tag)
  list(SUBLIST target 4 4 header)
  list(GET target 8 program)
  get_filename_component(program ${program} NAME)
  file(MAKE_DIRECTORY ${WORK_DIR}/wheel-${leg})
  run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/wheel-${leg} ${CMAKE_COMMAND} -E tar xf
      ${ARTIFACTS}/echo_child-${VERSION}-py3-none-${wheel_tag}.whl)
  set(in_npm ${WORK_DIR}/npm/package/bin/${platform}-${arch}/${program})
  set(in_wheel ${WORK_DIR}/wheel-${leg}/echo_child/bin/${program})
  check_header(${in_npm} ${header})
  check_header(${in_wheel} ${header})
  file(SHA256 ${in_npm} npm_sum)
  file(SHA256 ${in_wheel} wheel_sum)
  if(NOT npm_sum STREQUAL wheel_sum)
    message(FATAL_ERROR "the ${leg} program differs between the npm package and its wheel")
  endif()
endforeach()
set(problems "")
check_answers("amd64 package" ${WORK_DIR}/deb-amd64/usr/bin/echo_child)
check_answers("x86-64 tarball" ${WORK_DIR}/echo_child-${VERSION}-linux-x86_64/bin/echo_child)
check_answers("arm64 package" qemu-aarch64-static ${WORK_DIR}/deb-arm64/usr/bin/echo_child)
check_answers("arm64 tarball" qemu-aarch64-static ${WORK_DIR}/echo_child-${VERSION}-linux-arm64/bin/echo_child)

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
