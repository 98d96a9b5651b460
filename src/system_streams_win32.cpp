#include "system_streams.hpp"

#include "console_text.hpp"
#include "console_win32.hpp"
#include "pause_win32.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winternl.h>

#include <stdint.h>

// Some builds of the MinGW-w64 C runtime expand command-line words that look
// like file patterns (`*.txt`) into the names of the files they match; the
// program counts its words as they were given, so it turns that off. Other
// C runtimes do not read this.
extern "C" {
int _dowildcard = 0;
}

namespace echo_child {

namespace {

Pause a_moment;

void wait_a_moment() { a_moment.wait(); }

// What a standard handle is, learned once: what every read and write needs
// at its first use, whether it is a pipe at the first read or write that
// moves nothing, the only ones that ask.
struct StandardHandle {
    DWORD which;  // STD_INPUT_HANDLE ...
    bool known = false;
    HANDLE handle = nullptr;
    DWORD type = FILE_TYPE_UNKNOWN;
    bool console = false;
    // An output handle of a character device that GetConsoleMode refused:
    // that call needs GENERIC_READ, which a console's screen buffer opened
    // for writing only (CONOUT$ as many parents open it) lacks, while
    // WriteConsoleW needs only GENERIC_WRITE. Such a handle is a console
    // once WriteConsoleW takes the first piece written to it, and no
    // console once it refuses that piece.
    bool console_untried = false;
    // Opened for overlapped I/O (FILE_FLAG_OVERLAPPED): each read and write
    // takes an OVERLAPPED and is waited for. Such a file has no position of
    // its own.
    bool overlapped = false;
    HANDLE event = nullptr;  // for overlapped I/O, made at its first use
    uint64_t read_offset = 0;  // of an overlapped file
    bool pipe_known = false;
    bool pipe = false;
    // The most that one write offers a pipe, once it has moved nothing
    // (0 before): its buffer, or where the pipe does not tell, the offer
    // that first moved nothing.
    DWORD piece_limit = 0;
};

StandardHandle input_handle{STD_INPUT_HANDLE};
StandardHandle output_handle{STD_OUTPUT_HANDLE};
StandardHandle error_handle{STD_ERROR_HANDLE};
ConsoleInput console_input;
ConsoleOutput console_output;
ConsoleOutput console_error;
ConsoleUnits console_units;

// A handle opened without FILE_FLAG_OVERLAPPED is synchronous: the system
// keeps its position and waits in each call. Only NtQueryInformationFile
// tells which a handle is.
bool opened_for_overlapped_io(HANDLE handle) {
    constexpr auto mode_information = static_cast<FILE_INFORMATION_CLASS>(16);  // FileModeInformation
    constexpr ULONG synchronous = 0x10 | 0x20;  // FILE_SYNCHRONOUS_IO_ALERT, _NONALERT
    IO_STATUS_BLOCK status;
    ULONG mode = 0;
    // Every handle that GetFileType knows is a file object, which answers
    // FileModeInformation; a refusal is taken for synchronous.
    return NT_SUCCESS(NtQueryInformationFile(handle, &status, &mode, sizeof mode, mode_information)) &&
           (mode & synchronous) == 0;
}

// An anonymous or named pipe. A socket is FILE_TYPE_PIPE as well but no pipe
// here, since its end is a zero-byte read; GetNamedPipeInfo refuses it. That
// call needs FILE_READ_ATTRIBUTES, which a pipe end opened for writing only
// may lack (the server end of an outbound pipe), so its access-denied answer
// is a pipe too.
bool is_pipe(StandardHandle& standard) {
    if (!standard.pipe_known) {
        standard.pipe_known = true;
        standard.pipe = standard.type == FILE_TYPE_PIPE &&
                        (GetNamedPipeInfo(standard.handle, nullptr, nullptr, nullptr, nullptr) ||
                         GetLastError() == ERROR_ACCESS_DENIED);
    }
    return standard.pipe;
}

// The size of the buffer that this end of a pipe writes into, or fallback
// where the pipe does not tell: the server end of an outbound pipe, without
// FILE_READ_ATTRIBUTES, on Windows (Wine answers without checking access),
// or a pipe that reports a buffer size of 0.
DWORD pipe_buffer_size(HANDLE pipe, DWORD fallback) {
    DWORD flags = 0;
    DWORD server_output = 0;
    DWORD server_input = 0;
    if (!GetNamedPipeInfo(pipe, &flags, &server_output, &server_input, nullptr)) return fallback;
    const DWORD size = (flags & PIPE_SERVER_END) != 0 ? server_output : server_input;
    return size != 0 ? size : fallback;
}

StandardHandle& known(StandardHandle& standard) {
    if (standard.known) return standard;
    standard.known = true;
    standard.handle = GetStdHandle(standard.which);
    standard.type = GetFileType(standard.handle);
    DWORD console_mode = 0;
    standard.console = standard.type == FILE_TYPE_CHAR && GetConsoleMode(standard.handle, &console_mode);
    standard.console_untried = standard.type == FILE_TYPE_CHAR && !standard.console && standard.which != STD_INPUT_HANDLE;
    standard.overlapped =
        !standard.console && standard.type != FILE_TYPE_UNKNOWN && opened_for_overlapped_io(standard.handle);
    return standard;
}

// The program never asks for more than its buffers hold (64 KiB of input,
// 128 KiB of output), far below what one ReadFile or WriteFile takes.
DWORD request_size(size_t size) { return static_cast<DWORD>(size); }

// An overlapped handle gets an OVERLAPPED of its own for each ReadFile or
// WriteFile, and the call is waited for. A file read so continues where the
// last read ended; a file written so is written at its end, which keeps
// standard output and error in order when they share the file.
OVERLAPPED request_for(StandardHandle& standard, uint64_t file_offset) {
    // Without an event, GetOverlappedResult waits on the handle itself.
    if (!standard.event) standard.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED request{};
    request.hEvent = standard.event;
    if (standard.type == FILE_TYPE_DISK) {
        request.Offset = static_cast<DWORD>(file_offset);
        request.OffsetHigh = static_cast<DWORD>(file_offset >> 32);
    }
    return request;
}

// ERROR_MORE_DATA at once comes from an overlapped read of a message longer
// than the read, on a message-mode pipe; the tests read such pipes
// synchronously only.
bool completed(const StandardHandle& standard, OVERLAPPED& request, BOOL started, DWORD& count) {
    if (!started && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
    return GetOverlappedResult(standard.handle, &request, &count, TRUE);
}

bool read_once(StandardHandle& standard, char* data, DWORD size, DWORD& count) {
    if (!standard.overlapped) return ReadFile(standard.handle, data, size, &count, nullptr);
    OVERLAPPED request = request_for(standard, standard.read_offset);
    const bool done = completed(standard, request, ReadFile(standard.handle, data, size, nullptr, &request), count);
    standard.read_offset += count;
    return done;
}

bool write_once(StandardHandle& standard, const char* data, DWORD size, DWORD& count) {
    if (!standard.overlapped) return WriteFile(standard.handle, data, size, &count, nullptr);
    constexpr uint64_t end_of_file = ~uint64_t{0};
    OVERLAPPED request = request_for(standard, end_of_file);
    return completed(standard, request, WriteFile(standard.handle, data, size, nullptr, &request), count);
}

// The server end of a named pipe that no client has opened yet: waits until
// one has. In PIPE_NOWAIT mode ConnectNamedPipe does not wait, so the
// program does, a moment at a time.
bool wait_for_client(StandardHandle& standard) {
    for (;;) {
        OVERLAPPED request = request_for(standard, 0);
        if (ConnectNamedPipe(standard.handle, standard.overlapped ? &request : nullptr)) return true;
        switch (GetLastError()) {
        case ERROR_IO_PENDING: {
            DWORD unused = 0;
            return GetOverlappedResult(standard.handle, &request, &unused, TRUE);
        }
        case ERROR_PIPE_CONNECTED:  // between the failed call and this one
        case ERROR_NO_DATA:         // and gone again: the next call tells
            return true;
        case ERROR_PIPE_LISTENING:
            wait_a_moment();
            continue;
        default:  // none that Windows documents for a listening server end
            return false;
        }
    }
}

}  // namespace

SystemStreams::SystemStreams() = default;

ReadResult SystemStreams::read_input(char* buffer, size_t capacity) {
    StandardHandle& input = known(input_handle);
    if (input.console) {
        WindowsConsole console(input.handle);
        return console_input.read(console, console_units, buffer, capacity);
    }
    for (;;) {
        DWORD count = 0;
        if (read_once(input, buffer, request_size(capacity), count)) {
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
        case ERROR_PIPE_NOT_CONNECTED:  // the server disconnected its client end
            return {ReadResult::end, 0};
        case ERROR_PIPE_LISTENING:
            if (wait_for_client(input)) continue;
            return {ReadResult::failure, 0};
        case ERROR_OPERATION_ABORTED:  // the read was cancelled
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
    const bool to_output = stream == OutputStream::output;
    StandardHandle& output = known(to_output ? output_handle : error_handle);
    if (output.console || output.console_untried) {
        WindowsConsole console(output.handle);
        const FirstConsoleWrite first =
            (to_output ? console_output : console_error).write_all(console, console_units, data, size);
        if (output.console) return;
        // The first piece of a stream is the program's own text, which
        // always makes a console write.
        if (first == FirstConsoleWrite::none) return;
        output.console_untried = false;
        output.console = first == FirstConsoleWrite::taken;
        if (output.console) return;
        // Refused at once: nothing of it was written.
    }
    // A pipe in PIPE_NOWAIT mode with less room than the program offers may
    // take none of it rather than a part (Wine's pipes do, and a
    // message-mode pipe never takes part of a message). Until a pipe has
    // once moved nothing, everything is offered at once; from then on each
    // piece is at most the pipe's buffer. A polling reader empties the pipe
    // soon after each write, so a whole buffer is offered first: it moves
    // the most per call, and a write that moves nothing costs as much as
    // one that moves a buffer.
    DWORD piece = output.piece_limit != 0 ? output.piece_limit : request_size(size);
    int moved_nothing = 0;  // writes in a row
    while (size > 0) {
        const DWORD offer = piece < size ? piece : request_size(size);
        DWORD count = 0;
        // Any failure means the stream cannot take the bytes (its reader has
        // gone, or the handle is not there): they are dropped.
        if (!write_once(output, data, offer, count)) {
            if (GetLastError() == ERROR_PIPE_LISTENING && wait_for_client(output)) continue;
            return;
        }
        if (count > 0) {
            data += count;
            size -= count;
            if (output.piece_limit != 0) piece = output.piece_limit;
            moved_nothing = 0;
            continue;
        }
        // Anything but a pipe that takes nothing will not take more later.
        // (Windows documents no such write: a file, socket or device takes a
        // byte or fails.)
        if (!is_pipe(output)) return;
        ++moved_nothing;
        if (output.piece_limit == 0) {
            // No piece larger than the pipe's buffer can ever fit. (In the
            // tests the first write refused is a flush larger than the
            // pipe's buffer.)
            output.piece_limit = pipe_buffer_size(output.handle, offer);
            piece = offer < output.piece_limit ? offer : output.piece_limit;
        } else if (moved_nothing == 1) {
            // Offered again at once: the reader is most likely just taking
            // its bytes.
        } else if (piece > 1) {
            // Whatever room there is gets used, and a reader that takes
            // only what is there sees bytes arrive.
            piece /= 2;
        } else {
            wait_a_moment();
        }
    }
}

Text SystemStreams::newline() const { return "\r\n"; }

}  // namespace echo_child
