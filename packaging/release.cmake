# The release build (ECHO_CHILD_RELEASE, the `release` preset): builds the
# program for each Linux target below and Windows x86-64, each in a build of
# its own without tests, and collects every artifact of the version in
# artifacts/: a Debian package and a static tarball (program, manual page,
# README, licence) for each Linux, the Windows .zip, and SHA256SUMS over all
# of them. Its one test checks the set.
include(ExternalProject)

set(artifacts ${PROJECT_BINARY_DIR}/artifacts)
set(release_legs linux-x86_64 windows-x86_64)
set(linux-x86_64_toolchain "")
set(windows-x86_64_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
# The Linux legs and what the release test checks of each: the Debian
# architecture of its package, and the ELF header of its program (class,
# byte order and machine, e_ident[4..5] and e_machine as the file holds
# them); the cross-built ones also the target of cmake/linux-cross.cmake,
# and the emulator that runs the program here ("-" where this machine runs
# it itself).
#   leg           Debian   ELF header   cross target          emulator
set(release_linux_legs
    linux-x86_64  amd64    0201:3e00    -                     -
    linux-arm64   arm64    0201:b700    aarch64-linux-gnu     qemu-aarch64-static
    linux-armhf   armhf    0101:2800    arm-linux-gnueabihf   qemu-arm-static
    linux-i386    i386     0101:0300    i686-linux-gnu        -
    linux-s390x   s390x    0202:0016    s390x-linux-gnu       qemu-s390x-static
    linux-ppc64   ppc64    0202:0015    powerpc64-linux-gnu   qemu-ppc64-static
    linux-riscv64 riscv64  0201:f300    riscv64-linux-gnu     qemu-riscv64-static)
set(linux_legs_file ${PROJECT_BINARY_DIR}/release-linux-legs.cmake)
set(linux_legs "")
set(legs_text "")
list(LENGTH release_linux_legs length)
math(EXPR last "${length} - 1")
foreach(index RANGE 0 ${last} 5)
  list(SUBLIST release_linux_legs ${index} 5 row)
  list(GET row 0 leg)
  list(GET row 3 target)
  list(APPEND linux_legs ${leg})
  if(NOT target STREQUAL "-")
    list(APPEND release_legs ${leg})
    set(${leg}_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/linux-cross.cmake -DECHO_CHILD_TARGET=${target})
  endif()
  list(JOIN row " " row)
  string(APPEND legs_text "set(${leg} ${row})\n")
endforeach()
file(WRITE ${linux_legs_file} "${legs_text}set(linux_legs ${linux_legs})\n")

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
                    -DARTIFACTS=${artifacts} -P ${CMAKE_CURRENT_LIST_DIR}/release-leg.cmake
    DEPENDS release_empty_artifacts
    BUILD_ALWAYS ON
    USES_TERMINAL_CONFIGURE ON USES_TERMINAL_BUILD ON USES_TERMINAL_INSTALL ON)
  list(APPEND leg_targets release_${leg})
endforeach()

add_custom_target(release ALL
                  COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -P ${CMAKE_CURRENT_LIST_DIR}/release-sums.cmake
                  DEPENDS ${leg_targets} VERBATIM)

enable_testing()
add_test(NAME release_artifacts
         COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DVERSION=${PROJECT_VERSION} -DLINUX_LEGS=${linux_legs_file}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check
                 -P ${PROJECT_SOURCE_DIR}/tests/release_artifacts.cmake)
set_tests_properties(release_artifacts PROPERTIES TIMEOUT 300)
