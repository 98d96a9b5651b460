#pragma once

// Wine's CreateProcess waits until the new process reports that it has
// started. On a busy machine that process now and then ends before it does,
// with no exit status of its own: it went before the program's main ran (a
// fault of the program's would show as its exit status once started). Wine
// then fails the call with ERROR_INTERNAL_ERROR, which Windows does not give
// for a program it cannot start. So under Wine that one failure gets one
// more start, and a note on notes, unless that is null; any other failure,
// or this one twice, stays a failure. Used by the test harness and by the
// console launcher, which both start children, and for a pseudo console,
// whose host Wine starts as a process.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

namespace test::win32 {

inline bool under_wine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// create() makes one CreateProcess call and returns its result.
template <typename Create>
bool create_process(const char* program, Create create, std::FILE* notes) {
    if (create()) return true;
    if (GetLastError() != ERROR_INTERNAL_ERROR || !under_wine()) return false;
    if (notes) std::fprintf(notes, "note: Wine failed to start %s (error %lu); starting it once more\n", program,
                 static_cast<unsigned long>(ERROR_INTERNAL_ERROR));
    return create() != FALSE;
}

}  // namespace test::win32
