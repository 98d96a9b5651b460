# The release build (ECHO_CHILD_RELEASE, the `release` preset): builds the
# program for Linux x86-64, Linux arm64, Windows x86-64 and Windows i686,
# each in a build of its own without tests, and collects every artifact of
# the version in artifacts/: the Debian packages for amd64 and arm64, a
# static tarball for each Linux (program, manual page, README, licence), a
# .zip for each Windows, and SHA256SUMS over all of them. Its one test
# checks the set.
include(ExternalProject)

set(artifacts ${PROJECT_BINARY_DIR}/artifacts)
set(release_legs linux-x86_64 linux-arm64 windows-x86_64 windows-i686)
set(linux-x86_64_toolchain "")
set(linux-arm64_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake)
set(windows-x86_64_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
set(windows-i686_toolchain -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake -DECHO_CHILD_WINDOWS_PROCESSOR=i686)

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
         COMMAND ${CMAKE_COMMAND} -DARTIFACTS=${artifacts} -DVERSION=${PROJECT_VERSION}
                 -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/check
                 -P ${PROJECT_SOURCE_DIR}/tests/release_artifacts.cmake)
set_tests_properties(release_artifacts PROPERTIES TIMEOUT 300)
