#pragma once

// The Windows parent's own tools, for tests that hand the child pipes of
// their own making.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace test::win32 {

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~OwnedHandle() { reset(); }
    HANDLE get() const { return handle_; }
    // Hands the handle over to the caller, who closes it.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The two ends of a pipe between parent and child; only the child's end is
// inheritable.
struct PipeEnds {
    OwnedHandle parent;
    OwnedHandle child;
};

inline SECURITY_ATTRIBUTES inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// Both ends invalid when the pipe could not be made.
PipeEnds anonymous_pipe(bool child_reads, DWORD size = 0);

// Where a child started by start_child lives: no console of its own by
// default, or a new console, or a pseudo console (an HPCON).
struct ChildConsole {
    DWORD creation_flags = CREATE_NO_WINDOW;
    void* pseudo_console = nullptr;
};

// A child started by start_child: its process and main thread, both to be
// closed by the caller, or null handles and the call that failed with its
// error code. The child runs in a job of its own, which every process it
// starts joins too: closing the job ends them all, and so does the end of
// this process, however it ends (JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE), so
// that no failed or timed-out test leaves a process behind.
struct StartedChild : PROCESS_INFORMATION {
    std::string failure;
    OwnedHandle job;
};

// Ends every process of the job and waits until they have gone; false when
// the timeout passes first.
bool end_all(HANDLE job, std::chrono::milliseconds timeout);

// Starts the program with these handles, which must be inheritable, as its
// standard streams (INVALID_HANDLE_VALUE for a stream it has not got). The
// child inherits these handles and no others.
StartedChild start_child(const std::string& program, const std::vector<std::string>& arguments, HANDLE input,
                                HANDLE output, HANDLE error, const ChildConsole& console = {});

// The processor time, kernel and user, of a process's or a thread's times.
std::chrono::microseconds processor_time(const FILETIME& kernel, const FILETIME& user);

}  // namespace test::win32
