# Reads targets.txt, the table of the machines echo_child is built for: a
# header line that names the columns, then a line per target, fields
# separated by blanks, "-" for an empty one, # for a comment.
get_filename_component(ECHO_CHILD_TARGETS_TABLE ${CMAKE_CURRENT_LIST_DIR}/../../targets.txt ABSOLUTE)

# Sets columns to the table's column names and rows to its target lines.
function(echo_child_targets_table columns rows)
  file(STRINGS ${ECHO_CHILD_TARGETS_TABLE} lines REGEX "^[ \t]*[^# \t]")
  list(POP_FRONT lines header)
  string(REGEX MATCHALL "[^ \t]+" names "${header}")
  set(${columns} ${names} PARENT_SCOPE)
  set(${rows} ${lines} PARENT_SCOPE)
endfunction()

# Sets prefix_COLUMN, in the caller's scope, to each field of line.
function(echo_child_target_fields line columns prefix)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(LENGTH fields field_count)
  list(LENGTH columns column_count)
  if(NOT field_count EQUAL column_count)
    message(FATAL_ERROR "${ECHO_CHILD_TARGETS_TABLE}: the line '${line}' has ${field_count} fields, "
                        "its header names ${column_count} columns")
  endif()
  foreach(column ${columns})
    list(POP_FRONT fields field)
    if(field STREQUAL "-")
      set(field "")
    endif()
    set(${prefix}_${column} "${field}" PARENT_SCOPE)
  endforeach()
endfunction()

# Sets result to every target's key, SYSTEM-NAME (linux-arm64), in the
# table's order.
function(echo_child_target_keys result)
  echo_child_targets_table(columns rows)
  set(keys "")
  foreach(row ${rows})
    echo_child_target_fields("${row}" "${columns}" target)
    list(APPEND keys ${target_system}-${target_name})
  endforeach()
  set(${result} ${keys} PARENT_SCOPE)
endfunction()

# Sets prefix_COLUMN, in the caller's scope, for each column of the target
# key, and prefix_emulator to its command as a list; fails on a key the
# table does not have, naming those it has.
function(echo_child_target key prefix)
  echo_child_targets_table(columns rows)
  set(keys "")
  foreach(row ${rows})
    echo_child_target_fields("${row}" "${columns}" target)
    if(key STREQUAL "${target_system}-${target_name}")
      foreach(column ${columns})
        set(${prefix}_${column} "${target_${column}}" PARENT_SCOPE)
      endforeach()
      string(REPLACE "," ";" emulator "${target_emulator}")
      set(${prefix}_emulator "${emulator}" PARENT_SCOPE)
      return()
    endif()
    list(APPEND keys ${target_system}-${target_name})
  endforeach()
  list(JOIN keys " " keys)
  message(FATAL_ERROR "${ECHO_CHILD_TARGETS_TABLE} has no target ${key}; it has: ${keys}")
endfunction()

# Sets prefix_COLUMN, in the caller's scope, for each column of the first
# Linux target on processor, as CMake or Debian names it (x86_64 or amd64);
# prefix_name is empty where the table has none.
function(echo_child_linux_target_on processor prefix)
  echo_child_targets_table(columns rows)
  set(${prefix}_name "" PARENT_SCOPE)
  foreach(row ${rows})
    echo_child_target_fields("${row}" "${columns}" target)
    if(target_system STREQUAL "linux" AND (processor STREQUAL target_processor OR processor STREQUAL target_debian))
      foreach(column ${columns})
        set(${prefix}_${column} "${target_${column}}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()
