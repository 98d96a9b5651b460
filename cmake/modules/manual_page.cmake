# The manual page, built from man/echo_child.1.in for the install; sets
# manual_page to the file to install.
# Its version and date: the project's, and its entry in CHANGELOG.md.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
file(STRINGS CHANGELOG.md release_heading REGEX "^## ${PROJECT_VERSION} \\(" LIMIT_COUNT 1)
if(NOT release_heading MATCHES "\\(([0-9]+-[0-9]+-[0-9]+) ")
  message(FATAL_ERROR "CHANGELOG.md has no entry for version ${PROJECT_VERSION}: "
                      "add one headed '## ${PROJECT_VERSION} (YYYY-MM-DD HH:MM UTC)'.")
endif()
set(ECHO_CHILD_RELEASE_DATE ${CMAKE_MATCH_1})
configure_file(man/echo_child.1.in ${PROJECT_BINARY_DIR}/echo_child.1 @ONLY)
if(WIN32)
  set(manual_page ${PROJECT_BINARY_DIR}/echo_child.1)
else()
  # Compressed as Debian wants it (no name, no time stamp); man reads it so everywhere.
  find_program(GZIP gzip REQUIRED)
  set(manual_page ${PROJECT_BINARY_DIR}/echo_child.1.gz)
  add_custom_command(OUTPUT ${manual_page} COMMAND ${GZIP} -9n --force --keep echo_child.1
                     DEPENDS ${PROJECT_BINARY_DIR}/echo_child.1 WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
  add_custom_target(echo_child_manual_page ALL DEPENDS ${manual_page})
endif()
