#pragma once

// The Windows parent's own tools, for tests that hand the child pipes of
// their own making.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace test::win32 {

// Starts the program with these handles, which must be inheritable, as its
// standard streams (INVALID_HANDLE_VALUE for a stream it has not got). The
// child inherits these handles and no others. Gives its process and main
// thread, both to be closed by the caller, or null handles when it could not
// be started.
PROCESS_INFORMATION start_child(const std::string& program, const std::vector<std::string>& arguments, HANDLE input,
                                HANDLE output, HANDLE error);

// The processor time, kernel and user, of a process's or a thread's times.
std::chrono::microseconds processor_time(const FILETIME& kernel, const FILETIME& user);

}  // namespace test::win32
