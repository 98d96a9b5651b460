#include "console_win32.hpp"

#include "console_read.hpp"

namespace echo_child {

namespace {

// The UTF-16 side of every console read and write, one at a time. Old
// consoles refuse a write of much more than 26,000 characters, so the
// pieces stay well below that.
char16_t console_units[8192];
constexpr size_t console_units_size = sizeof console_units / sizeof console_units[0];

// GetConsoleMode fails only once the console is gone, and a console that
// closes ends its processes first.
bool processes_input(HANDLE console) {
    DWORD mode = 0;
    return GetConsoleMode(console, &mode) && (mode & ENABLE_PROCESSED_INPUT) != 0;
}

}  // namespace

ReadResult ConsoleInput::read(HANDLE console, char* buffer, size_t capacity) {
    for (;;) {
        if (held_begin_ < held_end_) {
            size_t size = held_end_ - held_begin_;
            if (size > capacity) size = capacity;
            for (size_t i = 0; i < size; ++i) buffer[i] = held_[held_begin_ + i];
            held_begin_ += size;
            return {ReadResult::data, size};
        }
        if (stopped_) return {stop_status_, 0};

        // The read asks for no more characters than the buffer holds once
        // converted; a buffer too small for one character gets it by way
        // of held_.
        const bool converts_in_place = capacity >= Utf8FromUtf16::room_needed(1);
        size_t wanted = converts_in_place ? (capacity - 3) / 3 : 1;
        if (wanted > console_units_size) wanted = console_units_size;
        DWORD count = ConsoleRead::not_set;
        SetLastError(ERROR_SUCCESS);
        if (!ReadConsoleW(console, console_units, static_cast<DWORD>(wanted), &count, nullptr)) {
            // Cancelled by CancelSynchronousIo, as a Ctrl+C handler may do;
            // the tests cancel pipe reads so, not console reads.
            if (GetLastError() == ERROR_OPERATION_ABORTED) continue;
            stop(ReadResult::failure);
            continue;
        }
        const ConsoleRead read{count, GetLastError() == ERROR_OPERATION_ABORTED,
                               count > 0 && count != ConsoleRead::not_set ? console_units[0] : u'\0'};
        switch (console_read_meaning(read, read.first == ctrl_z && processes_input(console))) {
        // A Ctrl+C or Ctrl+Break that does not end the process, or a
        // cancelled read that succeeds: no test console gives them (see
        // console_read_test.cpp).
        case ConsoleReadMeaning::read_again:
            continue;
        case ConsoleReadMeaning::end:
            stop(ReadResult::end);
            continue;
        case ConsoleReadMeaning::text:
            break;
        }
        if (!converts_in_place) {
            held_begin_ = 0;
            held_end_ = decoder_.convert(console_units, count, held_);
            continue;
        }
        const size_t size = decoder_.convert(console_units, count, buffer);
        // Nothing when all that came is a high surrogate, which waits for
        // its partner.
        if (size > 0) return {ReadResult::data, size};
    }
}

void ConsoleInput::stop(ReadResult::Status status) {
    stopped_ = true;
    stop_status_ = status;
    held_begin_ = 0;
    held_end_ = decoder_.finish(held_);
}

void ConsoleOutput::write_all(HANDLE console, const char* data, size_t size) {
    constexpr size_t piece_limit = console_units_size - Utf16FromUtf8::room_needed(0);
    while (size > 0) {
        const size_t piece = size < piece_limit ? size : piece_limit;
        size_t left = encoder_.convert(data, piece, console_units);
        data += piece;
        size -= piece;
        const char16_t* next = console_units;
        while (left > 0) {
            DWORD written = 0;
            // A write that succeeds takes a character at least; one that
            // takes none is treated as a failure so as never to spin.
            if (!WriteConsoleW(console, next, static_cast<DWORD>(left), &written, nullptr) || written == 0) return;
            next += written;
            left -= written;
        }
    }
}

}  // namespace echo_child
