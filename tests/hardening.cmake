# Reads the hardening in the program's own code: main's canary check, its
# branch-protection landing pad, the branch-protection marking of each of the
# program's objects, and the RELRO segment, with BIND_NOW where the program
# has a dynamic section. Run by CTest with PROGRAM, OBJECTS (|-separated),
# PROCESSOR, OBJDUMP, READELF and BRANCH_PROTECTION, the flag the build adds
# (from targets.txt) or nothing.

function(run_tool result)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
  set(${result} "${output}" PARENT_SCOPE)
endfunction()

# How each processor's disassembly shows what is read here: the call of a
# function (the canary check's call of __stack_chk_fail), the name of
# main's code (ELFv1's ppc64 calls it .main: main is its descriptor; ELFv2's
# ppc64le has no descriptors), and,
# where the program is built with branch protection, the landing pads main
# may begin with and the marking of each object. A processor not named here
# fails the test, as does branch protection in the build where no landing
# pads are named: nothing passes by not being found.
set(main_symbol main)
set(landing_pads "")
if(PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(call "call[ \t]+")
  set(landing_pads endbr64)
  set(object_marking "x86 feature: IBT, SHSTK")
elseif(PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  set(call "call[ \t]+")
elseif(PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(call "bl[ \t]+")
  set(landing_pads "paciasp|bti")
  set(object_marking "AArch64 feature: BTI, PAC")
elseif(PROCESSOR MATCHES "^arm")
  set(call "blx?[ \t]+")
elseif(PROCESSOR STREQUAL "s390x")
  set(call "brasl[ \t]+%r14,")
elseif(PROCESSOR MATCHES "^(ppc64|powerpc64)$")
  set(call "bl[ \t]+")
  set(main_symbol .main)
elseif(PROCESSOR MATCHES "^(ppc64le|powerpc64le)$")
  set(call "bl[ \t]+")
elseif(PROCESSOR MATCHES "^riscv")
  set(call "(jal|call)[ \t]+")
else()
  message(FATAL_ERROR "hardening.cmake does not know how ${PROCESSOR}'s disassembly calls a function: add it")
endif()
if(BRANCH_PROTECTION AND NOT landing_pads)
  message(FATAL_ERROR "the program is built with ${BRANCH_PROTECTION} on ${PROCESSOR}, whose landing pads and "
                      "object marking hardening.cmake does not know: add them")
endif()

set(failures "")
run_tool(disassembly ${OBJDUMP} -d --no-show-raw-insn --disassemble=${main_symbol} ${PROGRAM})
string(REPLACE "." "\\." main_label "<${main_symbol}>:")
# main's code, up to the blank line that ends a symbol's code.
if(NOT disassembly MATCHES "${main_label}\n([^\n]+\n)+")
  message(FATAL_ERROR "no ${main_symbol} in ${PROGRAM}: is it stripped?")
endif()
set(main_code "${CMAKE_MATCH_0}")
# The canary check: main holds the error line's buffer.
if(NOT main_code MATCHES "${call}[0-9a-f]+ <\\.?__stack_chk_fail")
  string(APPEND failures "main does not check a stack canary (-fstack-protector-strong)\n")
endif()
# The first instruction of main, where an indirect branch may land.
string(REGEX MATCH "${main_label}\n[ \t]*[0-9a-f]+:[ \t]*([a-z0-9.]+)" entry "${main_code}")
set(entry "${CMAKE_MATCH_1}")
if(landing_pads AND NOT entry MATCHES "^(${landing_pads})$")
  string(APPEND failures "main begins with ${entry}, not a branch target marker (${landing_pads})\n")
endif()
# Each object of the program is marked for the branch protection; the
# program itself is marked only where the C library's objects are too.
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object ${objects})
  if(landing_pads)
    run_tool(notes ${READELF} -nW ${object})
    if(NOT notes MATCHES "${object_marking}")
      string(APPEND failures "${object} is not marked ${object_marking}\n")
    endif()
  endif()
endforeach()
run_tool(segments ${READELF} -lW ${PROGRAM})
if(NOT segments MATCHES "GNU_RELRO")
  string(APPEND failures "no GNU_RELRO segment (-z relro)\n")
endif()
run_tool(dynamic ${READELF} -dW ${PROGRAM})
if(dynamic MATCHES "Dynamic section" AND NOT dynamic MATCHES "BIND_NOW|Flags:[^\n]*NOW")
  string(APPEND failures "a dynamic section without BIND_NOW (-z now)\n")
endif()
if(failures)
  message(FATAL_ERROR "${PROGRAM} lacks hardening:\n${failures}")
endif()
if(landing_pads)
  message(STATUS "${PROGRAM}: stack canary, ${entry} at main, RELRO")
else()
  message(STATUS "${PROGRAM}: stack canary, RELRO; branch protection not checked: the program has none on ${PROCESSOR}")
endif()
