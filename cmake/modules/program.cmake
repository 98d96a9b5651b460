# The program: its platform-independent core and the executable, with its
# platform's sources from src/program_sources.txt, which
# ECHO_CHILD_PROGRAM_SOURCES names for the tests' and the benchmark's own
# builds of them.

# src/program_sources.txt's words, each key's in program_KEY.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/program_sources.txt)
file(STRINGS src/program_sources.txt program_lines REGEX "^[a-z]+ ")
foreach(line ${program_lines})
  string(REGEX MATCHALL "[^ ]+" words "${line}")
  list(POP_FRONT words key)
  set(program_${key} ${words})
endforeach()

# The platform-independent logic, all in headers, shared by the program, its
# tests and its fuzz target.
add_library(echo_child_core INTERFACE)
target_include_directories(echo_child_core INTERFACE src)
target_compile_features(echo_child_core INTERFACE cxx_std_${program_standard})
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
  set(ECHO_CHILD_PROGRAM_SOURCES ${program_windows})
else()
  set(ECHO_CHILD_PROGRAM_SOURCES ${program_posix})
endif()
list(TRANSFORM ECHO_CHILD_PROGRAM_SOURCES PREPEND src/)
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
