#pragma once

#include <stdint.h>

namespace echo_child {

// What one successful ReadConsoleW means for the program's input. Plain
// code, so that the cases a test console cannot produce are tested too.
//
// count is what the read reported, preset by the caller to not_set, and
// aborted whether the read left ERROR_OPERATION_ABORTED as the last error
// (cleared by the caller before the read). A Ctrl+C or Ctrl+Break that does
// not end the process ends the read that way with a count of 0, a cancelled
// read without touching the count: either way the read is made again.
//
// A read that starts with Ctrl+Z is the end of the input where the console
// processes input (ENABLE_PROCESSED_INPUT): Windows' own ReadFile turns
// such a line into the end, and the console gives it to ReadConsoleW as
// the character. A Ctrl+Z anywhere else is text.
enum class ConsoleReadMeaning { text, end, read_again };

struct ConsoleRead {
    static constexpr uint32_t not_set = 0xFFFFFFFFu;
    uint32_t count;
    bool aborted;
    char16_t first;  // the first character read, where count > 0
};

constexpr char16_t ctrl_z = 0x1A;

inline ConsoleReadMeaning console_read_meaning(const ConsoleRead& read, bool processed_input) {
    if (read.count == 0 || read.count == ConsoleRead::not_set) {
        // Nothing read and nothing interrupted: no retry could bring more.
        return read.aborted ? ConsoleReadMeaning::read_again : ConsoleReadMeaning::end;
    }
    if (read.first == ctrl_z && processed_input) return ConsoleReadMeaning::end;
    return ConsoleReadMeaning::text;
}

}  // namespace echo_child
