# Standard C++ in every target of ours, embedded or not; this scope ends at
# our project, so an embedding project's own targets keep their setting.
# Before policy CMP0128 the setting is lost where the compiler's default
# standard already satisfies C++17 (GCC's gnu++17).
if(POLICY CMP0128)
  cmake_policy(SET CMP0128 NEW)
endif()
set(CMAKE_CXX_EXTENSIONS OFF)

# Our own warnings, only when we are the top-level project; the presets make
# them errors (CMAKE_COMPILE_WARNING_AS_ERROR).
if(PROJECT_IS_TOP_LEVEL)
  if(MSVC)
    add_compile_options(/W4)
  else()
    add_compile_options(-Wall -Wextra -Wpedantic)
  endif()
endif()
