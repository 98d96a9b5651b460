#include "system_streams.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// Some builds of the MinGW-w64 C runtime expand command-line words that look
// like file patterns (`*.txt`) into the names of the files they match; the
// program counts its words as they were given, so it turns that off. Other
// C runtimes do not read this.
extern "C" {
int _dowildcard = 0;
}

namespace echo_child {

namespace {

// Windows has no readiness wait on anonymous pipes, so a pipe in PIPE_NOWAIT
// mode that has no room or no data is waited out with a pause of 1 ms between
// tries. Sleep(1) would last a whole tick of the system timer, about 15.6 ms
// by default, and since Windows 10 2004 a higher resolution asked for by
// another process no longer shortens it; a high-resolution waitable timer
// (Windows 10 1803 and later) waits about 1 ms. Where the system has no such
// timer, Sleep(1) it is: one tick at most, never a spin.
void wait_a_moment() {
    constexpr DWORD high_resolution = 0x2;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, missing from older headers
    static bool timer_asked_for = false;
    static HANDLE timer = nullptr;
    if (!timer_asked_for) {
        timer_asked_for = true;
        timer = CreateWaitableTimerExW(nullptr, nullptr, high_resolution, TIMER_MODIFY_STATE | SYNCHRONIZE);
    }
    LARGE_INTEGER one_millisecond;
    one_millisecond.QuadPart = -10000;  // relative, in units of 100 ns
    if (timer && SetWaitableTimer(timer, &one_millisecond, 0, nullptr, nullptr, FALSE) &&
        WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0) {
        return;
    }
    Sleep(1);
}

// Anonymous and named pipes. A socket is FILE_TYPE_PIPE as well but no pipe
// here, since its end is a zero-byte read; GetNamedPipeInfo refuses it. That
// call needs FILE_READ_ATTRIBUTES, which a pipe end opened for writing only
// may lack (the server end of an outbound pipe), so its access-denied answer
// is a pipe too.
bool is_pipe(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_PIPE) return false;
    return GetNamedPipeInfo(handle, nullptr, nullptr, nullptr, nullptr) || GetLastError() == ERROR_ACCESS_DENIED;
}

// One ReadFile or WriteFile moves at most this many bytes.
DWORD chunk(size_t size) { return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size); }

}  // namespace

SystemStreams::SystemStreams() = default;

ReadResult SystemStreams::read_input(char* buffer, size_t capacity) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        DWORD count = 0;
        if (ReadFile(input, buffer, chunk(capacity), &count, nullptr)) {
            if (count > 0) return {ReadResult::data, count};
            // A zero-byte write on a pipe reaches the reader as a zero-byte
            // read; the end of a pipe is ERROR_BROKEN_PIPE instead.
            if (is_pipe(input)) continue;
            return {ReadResult::end, 0};
        }
        switch (GetLastError()) {
        case ERROR_MORE_DATA:  // part of a message on a message-mode pipe
            return {ReadResult::data, count};
        case ERROR_BROKEN_PIPE:
        case ERROR_HANDLE_EOF:
            return {ReadResult::end, 0};
        case ERROR_OPERATION_ABORTED:  // the read was cancelled, as Ctrl+C does on a console
            continue;
        case ERROR_NO_DATA:  // an empty pipe in PIPE_NOWAIT mode
            wait_a_moment();
            continue;
        default:
            return {ReadResult::failure, 0};
        }
    }
}

void SystemStreams::write_all(OutputStream stream, const char* data, size_t size) {
    const HANDLE handle = GetStdHandle(stream == OutputStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    // What one WriteFile offers. A pipe in PIPE_NOWAIT mode with less room
    // than the piece may take none of it rather than a part (Wine's pipes
    // do, and a message-mode pipe never takes part of a message): the piece
    // is halved until it fits, down to one byte, before the program waits,
    // and doubled again after each write that moved bytes. That way whatever
    // room the pipe has is used, and a reader that takes only what is there
    // always sees progress.
    DWORD piece = chunk(size);
    while (size > 0) {
        DWORD count = 0;
        // Any failure means the stream cannot take the bytes (its reader has
        // gone, or the handle is not there): they are dropped.
        if (!WriteFile(handle, data, piece, &count, nullptr)) return;
        if (count > 0) {
            data += count;
            size -= count;
            const size_t doubled = 2 * size_t{piece};
            piece = chunk(doubled < size ? doubled : size);
            continue;
        }
        // Anything but a pipe that takes nothing will not take more later.
        if (!is_pipe(handle)) return;
        if (piece > 1) {
            piece /= 2;
        } else {
            wait_a_moment();
        }
    }
}

Text SystemStreams::newline() const { return "\r\n"; }

}  // namespace echo_child
