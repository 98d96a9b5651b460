# The release build (ECHO_CHILD_RELEASE, the `release` preset): builds the
# program for each target of targets.txt, Linux and Windows, each in a build
# of its own without tests, and collects every artifact of the version in
# artifacts/: a Debian package and a static tarball (program, manual page,
# README, licence) for each Linux, a .zip for each Windows, in artifacts/npm
# the npm package with the program of each target that Node has a name for,
# in artifacts/python a Python wheel for each target with wheel tags and the
# source distribution, and SHA256SUMS over all of them, the same bytes on
# every build of one commit. Its tests check the set and the wheels' tags,
# use the npm package, the wheel and the source distribution as projects
# would, and make the release again to compare. With ECHO_CHILD_PACKAGES
# (the `packages` preset) it builds this machine's program alone, of the one
# target of targets.txt that needs no cross compiler, and makes of it the
# npm package, the wheel and the source distribution only, with their tests.
include(ExternalProject)

set(artifacts ${PROJECT_BINARY_DIR}/artifacts)
# A leg per target of targets.txt, SYSTEM-NAME, each built with its
# toolchain file: the Linux cross builds with cmake/toolchains/linux-cross.cmake, the
# Windows ones with cmake/toolchains/mingw-w64.cmake, this machine's with none.
include(${PROJECT_SOURCE_DIR}/cmake/modules/targets.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ECHO_CHILD_TARGETS_TABLE})
echo_child_target_keys(release_legs)
if(ECHO_CHILD_PACKAGES)
  foreach(leg ${release_legs})
    echo_child_target(${leg} target)
    if(target_system STREQUAL "linux" AND NOT target_cross)
      set(native_leg ${leg})
      set(native_processor ${target_processor})
    endif()
  endforeach()
  if(NOT native_processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    message(FATAL_ERROR "ECHO_CHILD_PACKAGES builds the program of ${native_leg}, the target of targets.txt built "
                        "with no cross compiler, for ${native_processor}; this machine is ${CMAKE_HOST_SYSTEM_PROCESSOR}")
  endif()
  set(release_legs ${native_leg})
endif()
set(release_legs_text "")
foreach(leg ${release_legs})
  echo_child_target(${leg} target)
  set(${leg}_toolchain "")
  if(target_cross)
    set(${leg}_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/linux-cross.cmake -DECHO_CHILD_TARGET=${target_name})
  elseif(target_system STREQUAL "windows")
    set(${leg}_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake
                         -DECHO_CHILD_WINDOWS_PROCESSOR=${target_processor})
  endif()
  if(target_debian)
    string(REPLACE ";" "," emulator_of_${target_debian} "${target_emulator}")
  endif()
  # What the npm package and the wheels take of the leg, handed to
  # release_files.py a line each: its program; the program's key in the npm
  # package's programs.json, which index.js looks up, PLATFORM-ARCH and
  # -ENDIANNESS where Node's arch names two byte orders, "-" where Node has
  # no name for the target; its wheel tags joined by dots, "-" for none.
  set(program ${PROJECT_BINARY_DIR}/${leg}/release/install/bin/echo_child)
  if(target_system STREQUAL "windows")
    string(APPEND program .exe)
  endif()
  set(npm_key -)
  if(target_node_platform)
    set(npm_key ${target_node_platform}-${target_node_arch})
    if(target_node_endianness)
      string(APPEND npm_key -${target_node_endianness})
    endif()
  endif()
  set(wheel_tags -)
  if(target_wheel_tags)
    set(wheel_tags ${target_wheel_tags})
  endif()
  string(APPEND release_legs_text "${leg} ${program} ${npm_key} ${wheel_tags}\n")
endforeach()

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
foreach(leg ${release_legs})
  ExternalProject_Add(release_${leg}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${leg}
    CMAKE_ARGS ${${leg}_toolchain} -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
               -DECHO_CHILD_BUILD_TESTS=OFF -DECHO_CHILD_BUILD_BENCHMARK=OFF
               ${contact}
    INSTALL_COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD_DIR=<BINARY_DIR> -DLEG=${leg} -DVERSION=${PROJECT_VERSION}
                    -DARTIFACTS=${artifacts} -DSOURCE_DATE_EPOCH=${source_date_epoch} -DPYTHON=${ECHO_CHILD_PYTHON3}
                    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DPROGRAM_ONLY=${ECHO_CHILD_PACKAGES}
                    -P ${CMAKE_CURRENT_LIST_DIR}/release-leg.cmake
    DEPENDS release_empty_artifacts
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON USES_TERMINAL_BUILD ON USES_TERMINAL_INSTALL ON)
  list(APPEND leg_targets release_${leg})
endforeach()

set(legs_file ${PROJECT_BINARY_DIR}/release-legs.txt)
file(WRITE ${legs_file} "${release_legs_text}")
# The npm package with the programs of the targets Node has a name for, and
# a wheel for each target that has wheel tags with the source distribution,
# each package manager's files in a folder of their own, where the other
# finds no candidate.
set(npm_artifacts ${artifacts}/npm)
set(python_artifacts ${artifacts}/python)
add_custom_target(release ALL
                  COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${source_date_epoch}
                          ${ECHO_CHILD_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/release_files.py packages
                          ${legs_file} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
                          ${npm_artifacts} ${python_artifacts}
                  COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -P ${CMAKE_CURRENT_LIST_DIR}/release-sums.cmake
                  DEPENDS ${leg_targets} VERBATIM)

enable_testing()
if(NOT ECHO_CHILD_PACKAGES)
  add_test(NAME release_artifacts
           COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DNPM_ARTIFACTS=${npm_artifacts} -DPYTHON_ARTIFACTS=${python_artifacts}
                   -DVERSION=${PROJECT_VERSION}
                   -DPYTHON=${ECHO_CHILD_PYTHON3} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check
                   -P ${PROJECT_SOURCE_DIR}/tests/release_artifacts.cmake)
  set_tests_properties(release_artifacts PROPERTIES TIMEOUT 300)
endif()

find_program(ECHO_CHILD_NODE node REQUIRED DOC "Node, for the npm package's test (Debian: nodejs)")
find_program(ECHO_CHILD_NPM npm REQUIRED DOC "npm, for the npm package's test (Debian: npm)")
find_program(ECHO_CHILD_NPX npx REQUIRED DOC "npx, for the npm package's command (Debian: npm)")
find_program(ECHO_CHILD_TSC tsc REQUIRED DOC "the TypeScript compiler, for the npm package's declarations (Debian: node-typescript)")
set(npm_package ${npm_artifacts}/echo-child-${PROJECT_VERSION}.tgz)
# The npm package's test, handed the programs the package carries: for
# each, Node's names of its machine and its header (program_header.cmake).
set(npm_programs "")
foreach(leg ${release_legs})
  echo_child_target(${leg} target)
  if(target_node_platform)
    if(NOT target_node_endianness)
      set(target_node_endianness -)
    endif()
    string(APPEND npm_programs "${target_node_platform} ${target_node_arch} ${target_node_endianness} "
                               "${target_format} ${target_bits} ${target_byte_order} ${target_machine}\n")
  endif()
endforeach()
set(npm_programs_file ${PROJECT_BINARY_DIR}/npm-programs.txt)
file(WRITE ${npm_programs_file} "# Node's platform, arch and endianness (- for none); the program's format, bits, byte order and machine\n${npm_programs}")
add_test(NAME release_npm_package
         COMMAND ${CMAKE_COMMAND} -DPACKAGE=${npm_package} -DPROGRAMS=${npm_programs_file}
                 -DNODE=${ECHO_CHILD_NODE} -DNPM=${ECHO_CHILD_NPM} -DNPX=${ECHO_CHILD_NPX} -DTSC=${ECHO_CHILD_TSC}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check-npm
                 -P ${PROJECT_SOURCE_DIR}/tests/npm_package.cmake)
add_test(NAME release_wheel_tags
         COMMAND ${CMAKE_COMMAND} -DPYTHON_ARTIFACTS=${python_artifacts} -DWORK_DIR=${PROJECT_BINARY_DIR}/check-wheel-tags
                 -P ${PROJECT_SOURCE_DIR}/tests/wheel_tags.cmake)
# This machine's wheel, and the program built from the source distribution:
# pytest suites (Debian: python3-pytest), byte-code kept out of the sources.
foreach(form wheel sdist)
  add_test(NAME release_python_${form}
           COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1 PYTHON_ARTIFACTS=${python_artifacts}
                   VERSION=${PROJECT_VERSION} SOURCE_DIR=${PROJECT_SOURCE_DIR} WORK_DIR=${PROJECT_BINARY_DIR}/check-python-${form}
                   ${ECHO_CHILD_PYTHON3} -m pytest -p no:cacheprovider -v
                   ${PROJECT_SOURCE_DIR}/tests/python_package/test_${form}.py)
endforeach()
set_tests_properties(release_npm_package release_python_wheel release_python_sdist PROPERTIES TIMEOUT 300)
if(ECHO_CHILD_PACKAGES)
  return()
endif()

add_test(NAME release_reproducible
         COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DGENERATOR=${CMAKE_GENERATOR}"
                 "-DCONTACT=${CPACK_PACKAGE_CONTACT}" -DWORK_DIR=${PROJECT_BINARY_DIR}/check-reproducible
                 -P ${PROJECT_SOURCE_DIR}/tests/release_reproducible.cmake)
# The whole release again: minutes on a busy machine.
set_tests_properties(release_reproducible PROPERTIES TIMEOUT 3600)

# Debian 12's machines that have its own nodejs, python3 and python3-pip.
# On each, the machine's own Node and pip must be given a program that
# answers there, under the emulator of the machine's target in targets.txt
# (armel's an ARMv6, as the Raspberry Pi 1 and Zero); where this machine
# runs the target itself, under the qemu named here all the same, so that
# the sysroot's runtimes run and not this machine's. Their sysroots are
# kept in sysroots/ for later runs.
set(release_runtime_machines amd64=qemu-x86_64-static arm64 armhf armel i386=qemu-i386-static s390x ppc64el)
foreach(machine ${release_runtime_machines})
  string(REPLACE "=" ";" machine ${machine})
  list(POP_FRONT machine architecture)
  if(NOT DEFINED emulator_of_${architecture})
    message(FATAL_ERROR "release_runtime_machines names ${architecture}, which is no Debian architecture of targets.txt")
  endif()
  set(emulator "${machine}")
  if(NOT emulator)
    set(emulator "${emulator_of_${architecture}}")
  endif()
  if(NOT emulator)
    message(FATAL_ERROR "targets.txt has no target of the Debian architecture ${architecture} that runs under an emulator")
  endif()
  add_test(NAME release_runtimes_${architecture}
           COMMAND ${CMAKE_COMMAND} -DARCHITECTURE=${architecture} -DEMULATOR=${emulator}
                   -DSYSROOT=${PROJECT_BINARY_DIR}/sysroots/${architecture}
                   -DPACKAGE=${npm_package} -DARTIFACTS=${python_artifacts} -DVERSION=${PROJECT_VERSION} -DNPM=${ECHO_CHILD_NPM}
                   -DWORK_DIR=${PROJECT_BINARY_DIR}/check-runtimes-${architecture}
                   -P ${PROJECT_SOURCE_DIR}/tests/machine_runtimes.cmake)
  set_tests_properties(release_runtimes_${architecture} PROPERTIES TIMEOUT 1800)
endforeach()
