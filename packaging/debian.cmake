# The Debian package's own files, in the package only and not in a plain
# install: the copyright file (the licence in Debian's machine-readable form),
# the changelog rendered from CHANGELOG.md, and the lintian overrides.
set(debian_directory ${PROJECT_BINARY_DIR}/debian)
# CPack would name the build machine's architecture; the cross toolchain
# file names the target's.
if(CMAKE_CROSSCOMPILING AND ECHO_CHILD_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ECHO_CHILD_DEBIAN_ARCHITECTURE})
endif()
set(debian_documents ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_PACKAGE_NAME})

set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${licence}")
set(debian_copyright "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*\n\n(Permission is hereby granted)" "\\1" terms "${licence}")
string(STRIP "${terms}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " debian_licence_terms " ${terms}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${debian_directory}/copyright @ONLY)

set(debian_changelog ${debian_directory}/changelog.gz)
add_custom_command(OUTPUT ${debian_changelog}
                   COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                           -DOUTPUT=${debian_directory}/changelog -DGZIP=${GZIP}
                           -DPACKAGE=${CPACK_DEBIAN_PACKAGE_NAME} -DVERSION=${PROJECT_VERSION}
                           -DMAINTAINER=${CPACK_PACKAGE_CONTACT} -P ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/debian-changelog.cmake
                   VERBATIM)
add_custom_target(echo_child_debian_changelog ALL DEPENDS ${debian_changelog})

set(overrides "")
if(ECHO_CHILD_STATIC)
  string(APPEND overrides
         "# Static on purpose: a parent under test starts it fastest, with no loader and no library to resolve.\n"
         "${CPACK_DEBIAN_PACKAGE_NAME}: statically-linked-binary [usr/${CMAKE_INSTALL_BINDIR}/echo_child]\n")
endif()
if(CPACK_PACKAGE_CONTACT STREQUAL default_package_contact)
  string(APPEND overrides
         "# The default maintainer is a placeholder; a packager sets CPACK_PACKAGE_CONTACT.\n"
         "${CPACK_DEBIAN_PACKAGE_NAME}: bogus-mail-host\n"
         "${CPACK_DEBIAN_PACKAGE_NAME}: bogus-mail-host-in-debian-changelog\n")
endif()
if(overrides)
  file(CONFIGURE OUTPUT ${debian_directory}/lintian-overrides CONTENT "${overrides}")
  install(FILES ${debian_directory}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME ${CPACK_DEBIAN_PACKAGE_NAME} COMPONENT debian EXCLUDE_FROM_ALL)
endif()

install(FILES ${debian_directory}/copyright ${debian_changelog} ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${debian_documents} COMPONENT debian EXCLUDE_FROM_ALL)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${debian_documents} COMPONENT debian EXCLUDE_FROM_ALL)
# The package: everything a plain install gets but the documents component,
# whose licence, README and documents the Debian files above carry in
# Debian's place.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};program;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-folder-modes.cmake)
