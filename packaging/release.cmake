# The release build (ECHO_CHILD_RELEASE, the `release` preset): builds the
# program for each Linux target below, Windows x86-64 and Windows i686, each
# in a build of its own without tests, and collects every artifact of the
# version in artifacts/: a Debian package and a static tarball (program,
# manual page, README, licence) for each Linux, a .zip for each Windows, in
# artifacts/npm the npm package with every leg's program, in
# artifacts/python a Python wheel per leg and the source distribution, and
# SHA256SUMS over all of them, the same bytes on every build of one commit.
# Its tests check the set and the wheels' tags, use the npm package, the
# wheel and the source distribution as projects would, and make the release
# again to compare.
include(ExternalProject)

set(artifacts ${PROJECT_BINARY_DIR}/artifacts)
set(release_legs "")
set(linux-x86_64_toolchain "")
# The Linux legs, and what the release test needs of each besides its
# target line below: the Debian architecture of its package and the
# emulator that runs its program here ("-" where this machine runs it
# itself); the cross-built ones also the target of cmake/linux-cross.cmake.
#   leg           Debian   cross target          emulator
set(release_linux_legs
    linux-x86_64  amd64    -                     -
    linux-arm64   arm64    aarch64-linux-gnu     qemu-aarch64-static
    linux-armhf   armhf    arm-linux-gnueabihf   qemu-arm-static
    linux-i386    i386     i686-linux-gnu        -
    linux-s390x   s390x    s390x-linux-gnu       qemu-s390x-static
    linux-ppc64   ppc64    powerpc64-linux-gnu   qemu-ppc64-static
    linux-riscv64 riscv64  riscv64-linux-gnu     qemu-riscv64-static)
set(linux_legs_text "")
list(LENGTH release_linux_legs length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 4)
  list(SUBLIST release_linux_legs ${index} 4 row)
  list(GET row 0 leg)
  list(GET row 2 target)
  list(APPEND release_legs ${leg})
  if(NOT target STREQUAL "-")
    set(${leg}_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/linux-cross.cmake -DECHO_CHILD_TARGET=${target})
  endif()
  list(JOIN row " " row)
  string(APPEND linux_legs_text "${row}\n")
endforeach()
set(linux_legs_file ${PROJECT_BINARY_DIR}/release-linux-legs.txt)
file(WRITE ${linux_legs_file} "${linux_legs_text}")
list(APPEND release_legs windows-x86_64 windows-i686)
set(windows-x86_64_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
set(windows-i686_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DECHO_CHILD_WINDOWS_PROCESSOR=i686)
# What each leg's program is for, as the npm package and the wheels name it,
# a line per leg: Node's process.platform and process.arch (linux x64,
# arm64, ia32, arm, s390x, ppc64, riscv64; win32 x64, ia32); the wheel's
# platform tag (for a static Linux program every glibc and musl system of
# the architecture, manylinux and musllinux, named with pip's machine:
# x86_64, aarch64, i686, armv7l, s390x, ppc64, riscv64; win_amd64, win32);
# the program's header: format, bits, byte order and machine (ELF
# e_machine, PE Machine), which the release test checks.
set(linux-x86_64_target linux x64 manylinux_2_17_x86_64.manylinux2014_x86_64.musllinux_1_1_x86_64 elf 64 little 0x3e)
set(linux-arm64_target linux arm64 manylinux_2_17_aarch64.manylinux2014_aarch64.musllinux_1_1_aarch64 elf 64 little 0xb7)
set(linux-armhf_target linux arm manylinux_2_17_armv7l.manylinux2014_armv7l.musllinux_1_1_armv7l elf 32 little 0x28)
set(linux-i386_target linux ia32 manylinux_2_17_i686.manylinux2014_i686.musllinux_1_1_i686 elf 32 little 0x3)
set(linux-s390x_target linux s390x manylinux_2_17_s390x.manylinux2014_s390x.musllinux_1_1_s390x elf 64 big 0x16)
set(linux-ppc64_target linux ppc64 manylinux_2_17_ppc64.manylinux2014_ppc64 elf 64 big 0x15)
set(linux-riscv64_target linux riscv64 manylinux_2_17_riscv64.musllinux_1_1_riscv64 elf 64 little 0xf3)
set(windows-x86_64_target win32 x64 win_amd64 pe 64 little 0x8664)
set(windows-i686_target win32 ia32 win32 pe 32 little 0x14c)

# Every file date in the archives is the version's, from its CHANGELOG.md
# heading, so that one commit always gives the same files.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_heading REGEX "^## ${PROJECT_VERSION} \\(" LIMIT_COUNT 1)
if(NOT release_heading MATCHES "\\(([0-9]+-[0-9]+-[0-9]+ [0-9]+:[0-9]+) UTC\\)")
  message(FATAL_ERROR "CHANGELOG.md has no entry for version ${PROJECT_VERSION}: "
                      "add one headed '## ${PROJECT_VERSION} (YYYY-MM-DD HH:MM UTC)'.")
endif()
execute_process(COMMAND date -u -d "${CMAKE_MATCH_1} UTC" +%s OUTPUT_VARIABLE source_date_epoch
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
# Debian's python3 (the archives need its standard library only; the
# tests, Debian's wheel tool and pytest).
find_program(ECHO_CHILD_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED
             DOC "Debian's python3, which writes the archives (Debian: python3)")

# Each run starts from an empty artifacts directory, so that it holds this
# version's files only.
add_custom_target(release_empty_artifacts
                  COMMAND ${CMAKE_COMMAND} -E rm -rf ${artifacts} COMMAND ${CMAKE_COMMAND} -E make_directory ${artifacts})
# A maintainer given to the release build goes into its packages.
set(contact "")
if(CPACK_PACKAGE_CONTACT)
  set(contact "-DCPACK_PACKAGE_CONTACT=${CPACK_PACKAGE_CONTACT}")
endif()
set(leg_targets "")
set(release_targets "")
foreach(leg ${release_legs})
  if(NOT DEFINED ${leg}_target)
    message(FATAL_ERROR "release leg ${leg} has no ${leg}_target: what its program is for")
  endif()
  set(program ${PROJECT_BINARY_DIR}/${leg}/release/install/bin/echo_child)
  if(leg MATCHES "^windows")
    string(APPEND program .exe)
  endif()
  list(JOIN ${leg}_target " " target)
  string(APPEND release_targets "${leg} ${target} ${program}\n")
  ExternalProject_Add(release_${leg}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${leg}
    CMAKE_ARGS ${${leg}_toolchain} -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
               -DECHO_CHILD_BUILD_TESTS=OFF -DECHO_CHILD_BUILD_BENCHMARK=OFF
               ${contact}
    INSTALL_COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD_DIR=<BINARY_DIR> -DLEG=${leg} -DVERSION=${PROJECT_VERSION}
                    -DARTIFACTS=${artifacts} -DSOURCE_DATE_EPOCH=${source_date_epoch} -DPYTHON=${ECHO_CHILD_PYTHON3}
                    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/release-leg.cmake
    DEPENDS release_empty_artifacts
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON USES_TERMINAL_BUILD ON USES_TERMINAL_INSTALL ON)
  list(APPEND leg_targets release_${leg})
endforeach()

set(targets_file ${PROJECT_BINARY_DIR}/release-targets.txt)
file(WRITE ${targets_file} "${release_targets}")
# The npm package with every leg's program, and a wheel per leg with the
# source distribution, each package manager's files in a folder of their
# own, where the other finds no candidate.
set(npm_artifacts ${artifacts}/npm)
set(python_artifacts ${artifacts}/python)
add_custom_target(release ALL
                  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
                          ${ECHO_CHILD_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/release_files.py packages
                          ${targets_file} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} ${npm_artifacts} ${python_artifacts}
                  COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -P ${CMAKE_CURRENT_LIST_DIR}/release-sums.cmake
                  DEPENDS ${leg_targets} VERBATIM)

enable_testing()
add_test(NAME release_artifacts
         COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DNPM_ARTIFACTS=${npm_artifacts} -DPYTHON_ARTIFACTS=${python_artifacts}
                 -DVERSION=${PROJECT_VERSION} -DTARGETS=${targets_file} -DLINUX_LEGS=${linux_legs_file}
                 -DPYTHON=${ECHO_CHILD_PYTHON3} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check
                 -P ${PROJECT_SOURCE_DIR}/tests/release_artifacts.cmake)
set_tests_properties(release_artifacts PROPERTIES TIMEOUT 300)

find_program(ECHO_CHILD_NODE node REQUIRED DOC "Node, for the npm package's test (Debian: nodejs)")
find_program(ECHO_CHILD_NPM npm REQUIRED DOC "npm, for the npm package's test (Debian: npm)")
find_program(ECHO_CHILD_NPX npx REQUIRED DOC "npx, for the npm package's command (Debian: npm)")
find_program(ECHO_CHILD_TSC tsc REQUIRED DOC "the TypeScript compiler, for the npm package's declarations (Debian: node-typescript)")
add_test(NAME release_npm_package
         COMMAND ${CMAKE_COMMAND} -DPACKAGE=${npm_artifacts}/echo-child-${PROJECT_VERSION}.tgz -DTARGETS=${targets_file}
                 -DNODE=${ECHO_CHILD_NODE} -DNPM=${ECHO_CHILD_NPM} -DNPX=${ECHO_CHILD_NPX} -DTSC=${ECHO_CHILD_TSC}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check-npm
                 -P ${PROJECT_SOURCE_DIR}/tests/npm_package.cmake)
add_test(NAME release_wheel_tags
         COMMAND ${CMAKE_COMMAND} -DPYTHON_ARTIFACTS=${python_artifacts} -DWORK_DIR=${PROJECT_BINARY_DIR}/check-wheel-tags
                 -P ${PROJECT_SOURCE_DIR}/tests/wheel_tags.cmake)
# This machine's wheel, and the program built from the source distribution.
foreach(form wheel sdist)
  add_test(NAME release_python_${form}
           COMMAND ${CMAKE_COMMAND} -DPYTHON_ARTIFACTS=${python_artifacts} -DFORM=${form} -DVERSION=${PROJECT_VERSION}
                   -DPYTHON=${ECHO_CHILD_PYTHON3} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check-python-${form}
                   -P ${PROJECT_SOURCE_DIR}/tests/python_package.cmake)
endforeach()
add_test(NAME release_reproducible
         COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DGENERATOR=${CMAKE_GENERATOR}"
                 "-DCONTACT=${CPACK_PACKAGE_CONTACT}" -DWORK_DIR=${PROJECT_BINARY_DIR}/check-reproducible
                 -P ${PROJECT_SOURCE_DIR}/tests/release_reproducible.cmake)
set_tests_properties(release_npm_package release_python_wheel release_python_sdist PROPERTIES TIMEOUT 300)
# The whole release again: minutes on a busy machine.
set_tests_properties(release_reproducible PROPERTIES TIMEOUT 3600)
