# The program: its platform-independent core and the executable, with its
# platform's sources, which ECHO_CHILD_PROGRAM_SOURCES names for the tests'
# and the benchmark's own builds of them.
#
# The platform-independent logic, all in headers, shared by the program, its
# tests and its fuzz target.
add_library(echo_child_core INTERFACE)
target_include_directories(echo_child_core INTERFACE src)
target_compile_features(echo_child_core INTERFACE cxx_std_17)
# The version, for src/version.cpp alone (see src/project_version.hpp.in).
configure_file(src/project_version.hpp.in ${PROJECT_BINARY_DIR}/generated/project_version.hpp @ONLY)
target_include_directories(echo_child_core INTERFACE ${PROJECT_BINARY_DIR}/generated)
if(ECHO_CHILD_PORTABLE_BYTES)
  target_compile_definitions(echo_child_core INTERFACE ECHO_CHILD_PORTABLE_BYTES)
endif()

# After main and the version, the platform's SystemStreams: its
# implementation (src/system_streams.hpp includes its header) and, on
# Windows, the console's text, converted between its UTF-16 and the program's
# UTF-8, and the pause that waits out a PIPE_NOWAIT pipe.
set(ECHO_CHILD_PROGRAM_SOURCES src/main.cpp src/version.cpp)
if(WIN32)
  list(APPEND ECHO_CHILD_PROGRAM_SOURCES src/windows/system_streams_win32.cpp
                                         src/windows/console_win32.cpp src/windows/utf16.cpp src/windows/pause_win32.cpp)
else()
  list(APPEND ECHO_CHILD_PROGRAM_SOURCES src/posix/system_streams_posix.cpp)
endif()
add_executable(echo_child ${ECHO_CHILD_PROGRAM_SOURCES})
if(WIN32)
  # The version resource: version, product name and licence, as Windows shows them.
  enable_language(RC)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(STRINGS LICENSE echo_child_copyright REGEX "^Copyright " LIMIT_COUNT 1)
  configure_file(packaging/echo_child.rc.in ${PROJECT_BINARY_DIR}/echo_child.rc @ONLY)
  target_sources(echo_child PRIVATE ${PROJECT_BINARY_DIR}/echo_child.rc)
  target_link_libraries(echo_child PRIVATE ntdll)  # NtQueryInformationFile
endif()
target_link_libraries(echo_child PRIVATE echo_child_core)
add_executable(echo_child::echo_child ALIAS echo_child)
