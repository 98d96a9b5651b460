# Links the POSIX program for macOS, arm64 and x86-64, with Zig's compiler
# and its macOS library stubs, and checks each one as macOS's loader reads
# it: a Mach-O program for its processor that loads libSystem alone, for
# the oldest macOS named (LC_BUILD_VERSION's minos). This machine cannot
# run it: no macOS program is released.
#   cmake -DZIG=... -DOBJDUMP=llvm-objdump -DSOURCES=a.cpp|b.cpp -DINCLUDES=dir|dir -DMINIMUM=11.0 -DWORK_DIR=...
#         -P macos_link.cmake

include(${CMAKE_CURRENT_LIST_DIR}/script_commands.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
string(REPLACE "|" ";" sources "${SOURCES}")
string(REPLACE "|" ";" includes "${INCLUDES}")
list(TRANSFORM includes PREPEND -I)

foreach(processor_and_cpu aarch64:ARM64 x86_64:X86_64)
  string(REPLACE ":" ";" processor_and_cpu ${processor_and_cpu})
  list(GET processor_and_cpu 0 processor)
  list(GET processor_and_cpu 1 cpu)
  set(program ${WORK_DIR}/echo_child-${processor}-macos)
  run(${ZIG} c++ -target ${processor}-macos.${MINIMUM} -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror
      ${includes} ${sources} -o ${program})
  run(${OBJDUMP} --macho --private-headers ${program})
  set(headers "${output}")
  # The Mach header's line: magic, cputype, cpusubtype, caps, filetype.
  if(NOT headers MATCHES "\n *MH_MAGIC_64 +${cpu} +[A-Z0-9_]+ +0x[0-9a-f]+ +EXECUTE ")
    message(FATAL_ERROR "${program} is not a macOS ${cpu} program:\n${headers}")
  endif()
  if(NOT headers MATCHES "cmd LC_BUILD_VERSION\n[^\n]*\n +platform macos\n( +sdk [^\n]*\n)? +minos ([0-9.]+)\n")
    message(FATAL_ERROR "${program} names no oldest macOS:\n${headers}")
  endif()
  if(NOT CMAKE_MATCH_2 VERSION_EQUAL MINIMUM)
    message(FATAL_ERROR "${program} is for macOS ${CMAKE_MATCH_2} and later, not ${MINIMUM}")
  endif()
  run(${OBJDUMP} --macho --dylibs-used ${program})
  string(REGEX MATCHALL "\n\t[^ ]+" libraries "${output}")
  string(STRIP "${libraries}" libraries)
  if(NOT libraries STREQUAL "/usr/lib/libSystem.B.dylib")
    message(FATAL_ERROR "${program} loads more than libSystem:\n${output}")
  endif()
  message(STATUS "${program}: macOS ${cpu}, ${MINIMUM} and later, loads libSystem alone")
endforeach()
