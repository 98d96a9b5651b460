# Finds the Wine that runs Windows programs for a processor, x86_64, i686 or
# aarch64: for x86 one on PATH first, then Debian's, which is not on PATH;
# for arm64 Debian's arm64 Wine under qemu, which tools/install-windows-arm64
# unpacks into its own place. Gives its path in program_variable, or where
# there is none its name, and in package_variable what to install for it.
function(echo_child_find_wine processor program_variable package_variable)
  if(processor STREQUAL "aarch64")
    set(${program_variable} /opt/echo_child/wine-arm64/usr/lib/wine/wine PARENT_SCOPE)
    set(${package_variable} "Debian's arm64 Wine with tools/install-windows-arm64" PARENT_SCOPE)
    return()
  endif()
  if(processor STREQUAL "x86_64")
    set(name wine64)
    set(package wine64)
  else()
    # Debian's /usr/bin/wine, as Wine's own builds' wine, runs 32-bit programs.
    set(name wine)
    set(package "wine32:i386 (after dpkg --add-architecture i386 and apt-get update)")
  endif()
  find_program(wine_program ${name} PATHS /usr/lib/wine NO_CACHE)
  if(NOT wine_program)
    set(wine_program ${name})
  endif()
  set(${program_variable} ${wine_program} PARENT_SCOPE)
  set(${package_variable} ${package} PARENT_SCOPE)
endfunction()
