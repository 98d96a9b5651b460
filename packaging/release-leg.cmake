# Makes one build's release artifacts in ARTIFACTS: its package (a .deb on
# Linux, the .zip on Windows) and, on Linux, the static tarball.
#   cmake -DCPACK=... -DBUILD_DIR=... -DLEG=linux-x86_64|linux-arm64|windows-x86_64|windows-i686 -DVERSION=... -DARTIFACTS=... -P release-leg.cmake

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
endfunction()

set(work ${BUILD_DIR}/release)
file(REMOVE_RECURSE ${work})
if(LEG MATCHES "^windows")
  set(generator ZIP)
else()
  set(generator DEB)
endif()
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -G ${generator} -B ${work}/package)
file(GLOB package ${work}/package/*.deb ${work}/package/*.zip)
file(COPY ${package} DESTINATION ${ARTIFACTS})

if(LEG MATCHES "^linux")
  # The tarball: the stripped program, its manual page, README and licence,
  # in one folder named as the file is.
  set(name echo_child-${VERSION}-${LEG})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --strip --prefix ${work}/install)
  set(folder ${work}/tarball/${name})
  file(MAKE_DIRECTORY ${folder}/bin ${folder}/share/man/man1)
  file(COPY ${work}/install/bin/echo_child DESTINATION ${folder}/bin)
  file(COPY ${work}/install/share/man/man1/echo_child.1.gz DESTINATION ${folder}/share/man/man1)
  file(COPY ${work}/install/share/doc/echo_child/README.md ${work}/install/share/doc/echo_child/LICENSE
       DESTINATION ${folder})
  run(${CMAKE_COMMAND} -E chdir ${work}/tarball ${CMAKE_COMMAND} -E tar czf ${ARTIFACTS}/${name}.tar.gz ${name})
endif()
