# Makes one build's release artifacts in ARTIFACTS: its package (a .deb on
# Linux, the .zip on Windows) and, on Linux, the static tarball; leaves the
# stripped installation in BUILD_DIR/release/install, whose program the npm
# package and the wheel take; with PROGRAM_ONLY ON, that installation alone.
# Every file date is SOURCE_DATE_EPOCH's.
#   cmake -DCPACK=... -DBUILD_DIR=... -DLEG=linux-x86_64|linux-arm64|...|windows-x86_64|windows-i686|windows-aarch64 -DVERSION=... -DARTIFACTS=...
#         -DSOURCE_DATE_EPOCH=... -DPYTHON=... -DSOURCE_DIR=... -DPROGRAM_ONLY=ON|OFF -P release-leg.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
endfunction()

# The one date of every file: CPack dates the .deb's entries so, GNU strip
# the x86 Windows programs' header (its time stamp, and so its checksum),
# release_files.py the header of every Windows program (where the linker
# and strip leave the link's time, as Zig's for arm64 does) and the
# archives' entries.
set(ENV{SOURCE_DATE_EPOCH} ${SOURCE_DATE_EPOCH})
function(archive out folder)
  run(${PYTHON} ${SOURCE_DIR}/packaging/release_files.py archive ${out} ${folder})
endfunction()

set(work ${BUILD_DIR}/release)
file(REMOVE_RECURSE ${work})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --strip --prefix ${work}/install)
if(PROGRAM_ONLY)
  return()
endif()
if(LEG MATCHES "^windows")
  run(${PYTHON} ${SOURCE_DIR}/packaging/release_files.py pe-date ${work}/install/bin/echo_child.exe)
  # The .zip: the whole installation, in one folder named as CPack names the file.
  include(${BUILD_DIR}/CPackConfig.cmake)
  set(folder ${work}/zip/${CPACK_PACKAGE_FILE_NAME})
  file(COPY ${work}/install/ DESTINATION ${folder})
  archive(${ARTIFACTS}/${CPACK_PACKAGE_FILE_NAME}.zip ${folder})
else()
  # The .deb's ar members take their modes from files CPack writes: under
  # umask 0022, whatever the builder's.
  run(sh -c "umask 0022 && exec \"$@\"" sh ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G DEB -B ${work}/package)
  file(GLOB package ${work}/package/*.deb)
  file(COPY ${package} DESTINATION ${ARTIFACTS})

  # The tarball: the stripped program, its manual page, README, documents
  # and licence, in one folder named as the file is.
  set(name echo_child-${VERSION}-${LEG})
  set(folder ${work}/tarball/${name})
  file(MAKE_DIRECTORY ${folder}/bin ${folder}/share/man/man1)
  file(COPY ${work}/install/bin/echo_child DESTINATION ${folder}/bin)
  file(COPY ${work}/install/share/man/man1/echo_child.1.gz DESTINATION ${folder}/share/man/man1)
  file(COPY ${work}/install/share/doc/echo_child/README.md ${work}/install/share/doc/echo_child/docs
       ${work}/install/share/doc/echo_child/LICENSE DESTINATION ${folder})
  archive(${ARTIFACTS}/${name}.tar.gz ${folder})
endif()
