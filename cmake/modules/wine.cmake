# Finds the Wine that runs Windows programs for a processor, x86_64, i686 or
# aarch64, as its target's line of targets.txt names it: for x86 one on PATH
# first, then Debian's, which is not on PATH; for arm64 Debian's arm64 Wine
# under qemu, which tools/install-windows-arm64 unpacks into the place the
# table names. Gives its path in program_variable, or where there is none
# its name, and in package_variable what to install for it.
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
function(echo_child_find_wine processor program_variable package_variable)
  echo_child_target(windows-${processor} target)
  if(IS_ABSOLUTE "${target_emulator}")
    set(${program_variable} ${target_emulator} PARENT_SCOPE)
    set(${package_variable} "Debian's arm64 Wine with tools/install-windows-arm64" PARENT_SCOPE)
    return()
  endif()
  set(name ${target_emulator})
  string(REPLACE "," ";" packages "${target_emulator_package}")
  # A package of another architecture comes once dpkg has that architecture.
  list(TRANSFORM packages REPLACE "^(.+):(.+)$" "\\0 (after dpkg --add-architecture \\2 and apt-get update)")
  list(JOIN packages " and " package)
  find_program(wine_program ${name} PATHS /usr/lib/wine NO_CACHE)
  if(NOT wine_program)
    set(wine_program ${name})
  endif()
  set(${program_variable} ${wine_program} PARENT_SCOPE)
  set(${package_variable} ${package} PARENT_SCOPE)
endfunction()
