#include "system_streams.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace echo_child {

namespace {

// Windows offers no readiness wait on anonymous pipes, so a pipe in
// PIPE_NOWAIT mode that has no room or no data is waited out with a short
// sleep between tries.
void wait_a_moment() { Sleep(1); }

// Anonymous and named pipes; a socket, which is FILE_TYPE_PIPE as well, is
// not one here, since its end is a zero-byte read.
bool is_pipe(HANDLE handle) {
    return GetFileType(handle) == FILE_TYPE_PIPE && GetNamedPipeInfo(handle, nullptr, nullptr, nullptr, nullptr);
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
    while (size > 0) {
        DWORD count = 0;
        // Any failure means the stream cannot take the bytes (its reader has
        // gone, or the handle is not there): they are dropped.
        if (!WriteFile(handle, data, chunk(size), &count, nullptr)) return;
        if (count == 0) {
            // A full pipe in PIPE_NOWAIT mode; anything else that takes
            // nothing will not take more on a retry.
            if (!is_pipe(handle)) return;
            wait_a_moment();
            continue;
        }
        data += count;
        size -= count;
    }
}

Text SystemStreams::newline() const { return "\r\n"; }

}  // namespace echo_child
