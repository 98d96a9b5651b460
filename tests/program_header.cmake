# check_header(PROGRAM FORMAT BITS ORDER MACHINE): stops the script unless
# PROGRAM's header says it is an `elf` or `pe` program of BITS (32 or 64)
# in byte ORDER (little or big) for MACHINE (ELF's e_machine, PE's Machine,
# e.g. 0x3e x86-64, 0xb7 arm64, 0x8664 Windows x64). Read from the file
# itself, as the system that loads it does.

# The unsigned number of SIZE bytes at OFFSET, in byte ORDER.
function(read_number program offset size order out)
  file(READ ${program} bytes OFFSET ${offset} LIMIT ${size} HEX)
  string(REGEX MATCHALL ".." bytes "${bytes}")
  if(order STREQUAL "little")
    list(REVERSE bytes)
  endif()
  list(JOIN bytes "" hex)
  math(EXPR number "0x0${hex}")
  set(${out} ${number} PARENT_SCOPE)
endfunction()

function(check_header program format bits order machine)
  file(READ ${program} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    set(found_format elf)
    read_number(${program} 4 1 little class)  # EI_CLASS: 1 32-bit, 2 64-bit
    read_number(${program} 5 1 little data)   # EI_DATA: 1 little-endian, 2 big-endian
    set(found_bits "?")
    if(class EQUAL 1)
      set(found_bits 32)
    elseif(class EQUAL 2)
      set(found_bits 64)
    endif()
    set(found_order "?")
    if(data EQUAL 1)
      set(found_order little)
    elseif(data EQUAL 2)
      set(found_order big)
    endif()
    read_number(${program} 18 2 ${found_order} found_machine)
  elseif(magic MATCHES "^4d5a")
    read_number(${program} 60 4 little pe_header)  # e_lfanew
    file(READ ${program} signature OFFSET ${pe_header} LIMIT 4 HEX)
    if(NOT signature STREQUAL "50450000")
      message(FATAL_ERROR "${program} has an MZ header but no PE header")
    endif()
    set(found_format pe)
    set(found_order little)
    math(EXPR machine_offset "${pe_header} + 4")
    math(EXPR magic_offset "${pe_header} + 24")
    read_number(${program} ${machine_offset} 2 little found_machine)
    read_number(${program} ${magic_offset} 2 little optional_magic)  # 0x10b PE32, 0x20b PE32+
    set(found_bits "?")
    if(optional_magic EQUAL 267)
      set(found_bits 32)
    elseif(optional_magic EQUAL 523)
      set(found_bits 64)
    endif()
  else()
    message(FATAL_ERROR "${program} is neither an ELF nor a PE program (it begins ${magic})")
  endif()
  math(EXPR machine "${machine}")
  if(NOT found_format STREQUAL format OR NOT found_bits STREQUAL bits OR NOT found_order STREQUAL order
     OR NOT found_machine EQUAL machine)
    math(EXPR found_machine "${found_machine}" OUTPUT_FORMAT HEXADECIMAL)
    math(EXPR machine "${machine}" OUTPUT_FORMAT HEXADECIMAL)
    message(FATAL_ERROR "${program} is a ${found_format} ${found_bits}-bit ${found_order}-endian program "
                        "for machine ${found_machine}, not ${format} ${bits}-bit ${order}-endian for ${machine}")
  endif()
  message(STATUS "${program}: ${format} ${bits}-bit ${order}-endian, machine ${machine}")
endfunction()
