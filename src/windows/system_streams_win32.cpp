#include "system_streams_win32.hpp"

#include "console_win32.hpp"
#include "pipe_offers.hpp"

#include <winternl.h>

// Some builds of the MinGW-w64 C runtime expand command-line words that look
// like file patterns (`*.txt`) into the names of the files they match; the
// program counts its words as they were given, so it turns that off. Other
// C runtimes do not read this.
extern "C" {
int _dowildcard = 0;
}

namespace echo_child {

namespace {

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
// here, since its end is a zero-byte read. GetNamedPipeInfo answers for a
// pipe; of its refusals only ERROR_ACCESS_DENIED counts as a pipe: the call
// reached a pipe end, which wants FILE_READ_ATTRIBUTES, and a pipe end
// opened for writing only may lack it (the server end of an outbound pipe).
// Any other refusal, a socket's among them, is no pipe: a zero-byte read
// there is the end, not a read to make again.
bool is_pipe(StandardHandle& standard) {
    if (standard.kind == HandleKind::pipe_or_socket) {
        const bool pipe = GetNamedPipeInfo(standard.handle, nullptr, nullptr, nullptr, nullptr) ||
                          GetLastError() == ERROR_ACCESS_DENIED;
        standard.kind = pipe ? HandleKind::pipe : HandleKind::other;
    }
    return standard.kind == HandleKind::pipe;
}

// The size of the buffer that this end of a pipe writes into, or fallback
// where the pipe does not tell: the server end of an outbound pipe, without
// FILE_READ_ATTRIBUTES, on Windows (Wine answers without checking access),
// or a pipe that reports a buffer size of 0.
size_t pipe_buffer_size(HANDLE pipe, size_t fallback) {
    DWORD flags = 0;
    DWORD server_output = 0;
    DWORD server_input = 0;
    if (!GetNamedPipeInfo(pipe, &flags, &server_output, &server_input, nullptr)) return fallback;
    const DWORD size = (flags & PIPE_SERVER_END) != 0 ? server_output : server_input;
    return size != 0 ? size : fallback;
}

// The kind of the standard handle `which` (STD_INPUT_HANDLE ...), of the
// given file type, as far as its first use tells.
HandleKind first_kind(HANDLE handle, DWORD type, DWORD which) {
    if (type == FILE_TYPE_PIPE) return HandleKind::pipe_or_socket;
    if (type != FILE_TYPE_CHAR) return HandleKind::other;
    DWORD console_mode = 0;
    if (GetConsoleMode(handle, &console_mode)) return HandleKind::console;
    if (which != STD_INPUT_HANDLE) return HandleKind::console_untried;
    // Only a communications device has read time-outs; NUL, the other
    // character device a parent hands over, has none.
    COMMTIMEOUTS timeouts;
    return GetCommTimeouts(handle, &timeouts) ? HandleKind::serial_port : HandleKind::other;
}

// Learns what the standard handle `which` is at its first use.
StandardHandle& learn_once(StandardHandle& standard, DWORD which) {
    if (standard.kind != HandleKind::unlearned) return standard;
    standard.handle = GetStdHandle(which);
    standard.type = GetFileType(standard.handle);
    standard.kind = first_kind(standard.handle, standard.type, which);
    standard.overlapped = standard.kind != HandleKind::console && standard.type != FILE_TYPE_UNKNOWN &&
                          opened_for_overlapped_io(standard.handle);
    return standard;
}

// The program never asks for more than its buffers hold (64 KiB of input,
// 128 KiB of output), far below what a DWORD counts.
DWORD to_dword(size_t size) { return static_cast<DWORD>(size); }

// An overlapped handle gets an OVERLAPPED of its own for each ReadFile or
// WriteFile, and the call is waited for. A file read so continues where the
// last read ended; a file written so is written at its end, which keeps
// standard output and error in order when they share the file.
OVERLAPPED overlapped_request(StandardHandle& standard, uint64_t file_offset) {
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

// Waits for an overlapped ReadFile or WriteFile, given what the call
// returned, and gives whether it succeeded. A read of a message longer
// than the read, on a message-mode pipe, fails at once with
// ERROR_MORE_DATA and has its part read all the same.
bool wait_for_overlapped(const StandardHandle& standard, OVERLAPPED& request, BOOL call_returned, DWORD& count) {
    if (!call_returned && GetLastError() != ERROR_IO_PENDING && GetLastError() != ERROR_MORE_DATA) return false;
    return GetOverlappedResult(standard.handle, &request, &count, TRUE);
}

bool read_once(StandardHandle& standard, char* data, DWORD size, DWORD& count) {
    if (!standard.overlapped) return ReadFile(standard.handle, data, size, &count, nullptr);
    OVERLAPPED request = overlapped_request(standard, standard.read_offset);
    const bool done =
        wait_for_overlapped(standard, request, ReadFile(standard.handle, data, size, nullptr, &request), count);
    standard.read_offset += count;
    return done;
}

bool write_once(StandardHandle& standard, const char* data, DWORD size, DWORD& count) {
    if (!standard.overlapped) return WriteFile(standard.handle, data, size, &count, nullptr);
    constexpr uint64_t end_of_file = ~uint64_t{0};
    OVERLAPPED request = overlapped_request(standard, end_of_file);
    return wait_for_overlapped(standard, request, WriteFile(standard.handle, data, size, nullptr, &request), count);
}

}  // namespace

// The server end of a named pipe that no client has opened yet: waits until
// one has. In PIPE_NOWAIT mode ConnectNamedPipe does not wait, so the
// program does, a moment at a time.
bool SystemStreams::wait_for_client(StandardHandle& standard) {
    for (;;) {
        OVERLAPPED request = overlapped_request(standard, 0);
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
            state_.pause.wait();
            continue;
        default:  // none that Windows documents for a listening server end
            return false;
        }
    }
}

ReadResult SystemStreams::read_input(char* buffer, size_t capacity) {
    StandardHandle& input = learn_once(state_.input, STD_INPUT_HANDLE);
    if (input.kind == HandleKind::console) {
        WindowsConsole console(input.handle);
        return state_.console_input.read(console, state_.console_units, buffer, capacity);
    }
    for (;;) {
        DWORD count = 0;
        if (read_once(input, buffer, to_dword(capacity), count)) {
            if (count > 0) return {ReadResult::data, count};
            // A zero-byte write on a pipe reaches the reader as a zero-byte
            // read; the end of a pipe is ERROR_BROKEN_PIPE instead.
            if (is_pipe(input)) continue;
            // A serial port's read ends when its time-outs pass, at once
            // where they are set for polling: its sender may not have
            // begun. The parent cannot close a port, so only the stop word
            // or a failed read ends this input.
            if (input.kind == HandleKind::serial_port) {
                state_.pause.wait();
                continue;
            }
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
            state_.pause.wait();
            continue;
        default:
            return {ReadResult::failure, 0};
        }
    }
}

void SystemStreams::write_all(OutputStream stream, const char* data, size_t size) {
    const bool to_output = stream == OutputStream::output;
    StandardHandle& output =
        to_output ? learn_once(state_.output, STD_OUTPUT_HANDLE) : learn_once(state_.error, STD_ERROR_HANDLE);
    if (output.kind == HandleKind::console || output.kind == HandleKind::console_untried) {
        WindowsConsole console(output.handle);
        ConsoleOutput& writer = to_output ? state_.console_output : state_.console_error;
        const FirstConsoleWrite first = writer.write_all(console, state_.console_units, data, size);
        if (output.kind == HandleKind::console) return;
        // The first piece of a stream is the program's own text, which
        // always makes a console write.
        if (first == FirstConsoleWrite::none) return;
        output.kind = first == FirstConsoleWrite::taken ? HandleKind::console : HandleKind::other;
        if (output.kind == HandleKind::console) return;
        // Refused at once: nothing of it was written.
    }
    PipeOffers offers(output.piece_limit, size);
    while (size > 0) {
        const DWORD offer = to_dword(offers.next(size));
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
            offers.moved(offer);
            continue;
        }
        // Anything but a pipe that takes nothing will not take more later.
        // (Windows documents no such write: a file, socket or device takes a
        // byte or fails.)
        if (!is_pipe(output)) return;
        if (offers.moved_nothing(offer, [&] { return pipe_buffer_size(output.handle, offer); })) state_.pause.wait();
    }
}

}  // namespace echo_child
