# The Windows arm64 (aarch64) compiler: Zig's clang, with the MinGW-w64
# run-time, libc++ and libunwind that Zig builds for the target, which
# tools/install-windows-arm64 installs; LLVM's windres for the version
# resource, with the Windows headers Zig carries. Read by mingw-w64.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/../modules/zig.cmake)
set(zig ${ECHO_CHILD_ZIG})
if(NOT EXISTS ${zig})
  message(FATAL_ERROR "Zig (${zig}) is not installed: run tools/install-dependencies all (Debian), "
                      "or tools/install-windows-arm64.")
endif()
find_program(llvm_windres NAMES llvm-windres llvm-windres-14 NO_CACHE)
find_program(llvm_strip NAMES llvm-strip llvm-strip-14 NO_CACHE)
find_program(llvm_ar NAMES llvm-ar llvm-ar-14 NO_CACHE)
find_program(llvm_ranlib NAMES llvm-ranlib llvm-ranlib-14 NO_CACHE)
if(NOT llvm_windres OR NOT llvm_strip OR NOT llvm_ar OR NOT llvm_ranlib)
  message(FATAL_ERROR "LLVM's windres, strip, ar and ranlib are not installed: run tools/install-dependencies all (Debian), "
                      "or install llvm.")
endif()
set(zig_target aarch64-windows-gnu)
set(CMAKE_C_COMPILER ${zig} cc -target ${zig_target})
set(CMAKE_CXX_COMPILER ${zig} c++ -target ${zig_target})
set(CMAKE_RC_COMPILER ${llvm_windres})
get_filename_component(zig_folder ${zig} DIRECTORY)
set(CMAKE_RC_FLAGS_INIT "--target=aarch64-w64-mingw32 -I${zig_folder}/lib/libc/include/any-windows-any")
# LLVM's binary tools, which know arm64 Windows objects, not the machine's.
set(CMAKE_STRIP ${llvm_strip})
set(CMAKE_AR ${llvm_ar})
set(CMAKE_RANLIB ${llvm_ranlib})
# Zig's linker writes no debug directory, and so no PDB's name or date,
# into a program linked without debug information.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT -s)
