# Hardened as Debian builds its programs: stack canaries, stack clash probes,
# branch protection (x86-64: CET's IBT and SHSTK markings; arm64: its
# counterpart, PAC and BTI), full RELRO. echo_child's own property, embedded
# or not; an embedding project's own targets keep their flags.
if(NOT WIN32 AND NOT APPLE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(hardening -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND hardening -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    list(APPEND hardening -mbranch-protection=standard)
  endif()
  target_compile_options(echo_child PRIVATE ${hardening})
  target_link_options(echo_child PRIVATE LINKER:-z,relro,-z,now)
endif()
