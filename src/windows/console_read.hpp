#pragma once

#include <stddef.h>
#include <stdint.h>

namespace echo_child {

// What one ReadConsoleW means for the program's input; plain code.
//
// count is what a successful read reported, preset by the caller to
// not_set, and aborted whether the read left ERROR_OPERATION_ABORTED as the
// last error (cleared by the caller before the read). A Ctrl+C or
// Ctrl+Break that does not end the process ends the read that way with a
// count of 0, a cancelled read (CancelSynchronousIo, as a Ctrl+C handler
// may call) without touching the count or by failing: either way the read
// is made again.
enum class ConsoleReadMeaning { text, end, failure, read_again };

struct ConsoleRead {
    static constexpr uint32_t not_set = 0xFFFFFFFFu;
    bool succeeded;
    uint32_t count;
    bool aborted;
};

inline ConsoleReadMeaning console_read_meaning(const ConsoleRead& read) {
    if (!read.succeeded) return read.aborted ? ConsoleReadMeaning::read_again : ConsoleReadMeaning::failure;
    if (read.count == 0 || read.count == ConsoleRead::not_set) {
        // Nothing read and nothing interrupted: no retry could bring more.
        return read.aborted ? ConsoleReadMeaning::read_again : ConsoleReadMeaning::end;
    }
    return ConsoleReadMeaning::text;
}

constexpr char16_t ctrl_z = 0x1A;

// Where the text of a read ends: at its first Ctrl+Z that begins a line, or
// at count where none does. A unit begins a line after a line feed, and the
// read's first unit where the text before it ended a line (at_line_start).
// Such a Ctrl+Z is the end of the input where the console processes input
// (ENABLE_PROCESSED_INPUT): Windows' own ReadFile turns a line that starts
// with it into the end, and the console gives it to ReadConsoleW as the
// character. A Ctrl+Z anywhere else is text, also one that begins a read:
// a long line comes in several reads, and without line input every key may
// be a read of its own.
inline size_t text_before_end(const char16_t* units, size_t count, bool at_line_start) {
    for (size_t i = 0; i < count; ++i) {
        if (units[i] == ctrl_z && (i == 0 ? at_line_start : units[i - 1] == u'\n')) return i;
    }
    return count;
}

}  // namespace echo_child
