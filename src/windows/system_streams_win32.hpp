#pragma once

#include "console_text.hpp"
#include "pause_win32.hpp"
#include "stream_types.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

namespace echo_child {

// What a standard handle is, as far as the program has learned it.
enum class HandleKind {
    unlearned,  // not used yet
    console,
    // An output handle of a character device that GetConsoleMode refused:
    // that call needs GENERIC_READ, which a console's screen buffer opened
    // for writing only (CONOUT$ as many parents open it) lacks, while
    // WriteConsoleW needs only GENERIC_WRITE. Such a handle is a console
    // once WriteConsoleW takes the first piece written to it, and other
    // once it refuses that piece.
    console_untried,
    // FILE_TYPE_PIPE, not yet asked which: a pipe, or a socket (other).
    pipe_or_socket,
    pipe,
    // An input handle of a serial port: a read that brings nothing is
    // nothing yet (its read time-outs passed), never the end.
    serial_port,
    other,  // a file, a socket, a device that is no console, or no handle
};

// What a standard handle is, learned once: what every read and write needs
// at its first use, whether it is a pipe at the first read or write that
// moves nothing, the only ones that ask.
struct StandardHandle {
    HandleKind kind = HandleKind::unlearned;
    HANDLE handle = nullptr;
    DWORD type = FILE_TYPE_UNKNOWN;
    // Opened for overlapped I/O (FILE_FLAG_OVERLAPPED): each read and write
    // takes an OVERLAPPED and is waited for. Such a file has no position of
    // its own.
    bool overlapped = false;
    HANDLE event = nullptr;  // for overlapped I/O, made at its first use
    uint64_t read_offset = 0;  // of an overlapped file
    // The most that one write offers a pipe, once it has moved nothing
    // (0 before): its buffer, or where the pipe does not tell, the offer
    // that first moved nothing (see PipeOffers).
    size_t piece_limit = 0;
};

// See system_streams.hpp.
class SystemStreams {
public:
    struct State {
        // All zero at the start, so that the whole state is zero-filled at
        // load.
        StandardHandle input;
        StandardHandle output;
        StandardHandle error;
        ConsoleInput console_input;
        ConsoleOutput console_output;
        ConsoleOutput console_error;
        // Shared by the console reads and writes, which come one at a time.
        ConsoleUnits console_units{};
        Pause pause;
    };

    explicit SystemStreams(State& state) : state_(state) {}
    SystemStreams(const SystemStreams&) = delete;
    SystemStreams& operator=(const SystemStreams&) = delete;

    ReadResult read_input(char* buffer, size_t capacity);
    void write_all(OutputStream stream, const char* data, size_t size);
    Text newline() const { return "\r\n"; }

private:
    bool wait_for_client(StandardHandle& standard);

    State& state_;
};

}  // namespace echo_child
