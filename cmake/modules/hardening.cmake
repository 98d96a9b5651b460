# Hardened as Debian builds its programs: stack canaries, stack clash probes,
# branch protection where the processor's line of targets.txt names it
# (x86-64: CET's IBT and SHSTK markings; arm64: its counterpart, PAC and
# BTI), full RELRO. echo_child's own property, embedded or not; an embedding
# project's own targets keep their flags.
if(NOT WIN32 AND NOT APPLE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ECHO_CHILD_TARGETS_TABLE})
  echo_child_linux_target_on(${CMAKE_SYSTEM_PROCESSOR} hardened)
  target_compile_options(echo_child PRIVATE -fstack-protector-strong -fstack-clash-protection ${hardened_branch_protection})
  target_link_options(echo_child PRIVATE LINKER:-z,relro,-z,now)
endif()
