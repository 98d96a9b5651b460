# What the install puts where: the program, the package configuration that
# find_package(echo_child) reads, the manual page (cmake/modules/manual_page.cmake)
# and the documents, and the record of the folders it makes for the uninstall.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
set(config_destination ${CMAKE_INSTALL_LIBDIR}/cmake/echo_child)
if(WIN32)
  set(documents_destination .)  # the top of the .zip
else()
  set(documents_destination ${CMAKE_INSTALL_DOCDIR})
endif()
# First of all, the folders the install is about to make: the uninstall
# removes them once they are empty.
install(CODE "set(install_directories [[${CMAKE_INSTALL_BINDIR};${config_destination};${CMAKE_INSTALL_MANDIR}/man1;${documents_destination};${documents_destination}/docs]])
              set(record [[${PROJECT_BINARY_DIR}/install_directories.txt]])
              include([[${PROJECT_SOURCE_DIR}/cmake/scripts/record_install_directories.cmake]])")
configure_file(cmake/scripts/uninstall.cmake ${PROJECT_BINARY_DIR}/uninstall.cmake COPYONLY)
install(TARGETS echo_child EXPORT echo_child_targets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT echo_child_targets NAMESPACE echo_child:: FILE echo_child-targets.cmake DESTINATION ${config_destination})
configure_package_config_file(cmake/templates/echo_child-config.cmake.in ${PROJECT_BINARY_DIR}/echo_child-config.cmake
                              INSTALL_DESTINATION ${config_destination})
# A program, not a library: any architecture may run it.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/echo_child-config-version.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/echo_child-config.cmake ${PROJECT_BINARY_DIR}/echo_child-config-version.cmake
        DESTINATION ${config_destination})
install(FILES ${manual_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES LICENSE README.md DESTINATION ${documents_destination} COMPONENT documents)
install(DIRECTORY docs DESTINATION ${documents_destination} COMPONENT documents)  # the README's links
