#pragma once

// The program's text on a console: the console holds UTF-16 text, the
// program UTF-8. Plain code over the console's calls, which the caller
// hands in (Console below).

#include "console_read.hpp"
#include "stream_types.hpp"
#include "utf16.hpp"

#include <stddef.h>

namespace echo_child {

// The UTF-16 side of every console read and write, one at a time. Old
// consoles refuse a write of much more than 26,000 characters, so the
// pieces stay well below that.
struct ConsoleUnits {
    static constexpr size_t size = 8192;
    char16_t units[size];
};

// Reads a console and hands the text on as UTF-8. Console::read(units,
// wanted) makes one read of at most wanted units and gives a ConsoleRead;
// Console::processes_input() tells whether the console has processed input
// on, asked only of a read that holds a Ctrl+Z at a line's start.
class ConsoleInput {
public:
    template <class Console>
    ReadResult read(Console& console, ConsoleUnits& units, char* buffer, size_t capacity);

private:
    // The input ends with this status once what it holds is handed out.
    void stop(ReadResult::Status status);

    Utf8FromUtf16 decoder_;
    // Text converted into a read whose buffer had no room for a whole
    // character, and handed out by the next reads; at the end, the U+FFFD
    // of a high surrogate that never met its partner.
    char held_[Utf8FromUtf16::room_needed(1)] = {};
    size_t held_begin_ = 0;
    size_t held_end_ = 0;
    // All false at the start, as a console input that has read nothing.
    bool inside_line_ = false;  // the next unit read does not begin a line
    bool stopped_ = false;
    bool failed_ = false;  // once stopped
};

// Which way the first console write of a write_all went.
enum class FirstConsoleWrite { none, taken, refused };

// Writes UTF-8 to a console as UTF-16. Console::write(units, count) makes
// one write and gives how many units the console took, 0 when it refused.
class ConsoleOutput {
public:
    // Once the console takes nothing, drops the rest, as any failed write,
    // and with it the start of a character that the last piece cut.
    template <class Console>
    FirstConsoleWrite write_all(Console& console, ConsoleUnits& units, const char* data, size_t size);

private:
    Utf16FromUtf8 encoder_;
};

template <class Console>
ReadResult ConsoleInput::read(Console& console, ConsoleUnits& units, char* buffer, size_t capacity) {
    for (;;) {
        if (held_begin_ < held_end_) {
            size_t size = held_end_ - held_begin_;
            if (size > capacity) size = capacity;
            for (size_t i = 0; i < size; ++i) buffer[i] = held_[held_begin_ + i];
            held_begin_ += size;
            return {ReadResult::data, size};
        }
        if (stopped_) return {failed_ ? ReadResult::failure : ReadResult::end, 0};
        held_begin_ = 0;
        held_end_ = 0;

        // The read asks for no more characters than the buffer holds once
        // converted; a buffer too small for one character gets it by way
        // of held_.
        const bool converts_in_place = capacity >= Utf8FromUtf16::room_needed(1);
        size_t wanted = converts_in_place ? (capacity - 3) / 3 : 1;
        if (wanted > ConsoleUnits::size) wanted = ConsoleUnits::size;
        const ConsoleRead read = console.read(units.units, wanted);
        switch (console_read_meaning(read)) {
        case ConsoleReadMeaning::read_again:
            continue;
        case ConsoleReadMeaning::failure:
            stop(ReadResult::failure);
            continue;
        case ConsoleReadMeaning::end:
            stop(ReadResult::end);
            continue;
        case ConsoleReadMeaning::text:
            break;
        }
        size_t count = read.count;
        const size_t text_count = text_before_end(units.units, count, !inside_line_);
        const bool ends = text_count < count && console.processes_input();
        if (ends) count = text_count;
        if (count > 0) inside_line_ = units.units[count - 1] != u'\n';
        const size_t size = decoder_.convert(units.units, count, converts_in_place ? buffer : held_);
        if (!converts_in_place) held_end_ = size;
        if (ends) stop(ReadResult::end);
        // Nothing when all that came is a high surrogate, which waits for
        // its partner.
        if (converts_in_place && size > 0) return {ReadResult::data, size};
    }
}

inline void ConsoleInput::stop(ReadResult::Status status) {
    stopped_ = true;
    failed_ = status == ReadResult::failure;
    // held_ has room for this too: what a read of one unit left there is at
    // most 3 bytes whenever a high surrogate still waits.
    held_end_ += decoder_.finish(held_ + held_end_);
}

template <class Console>
FirstConsoleWrite ConsoleOutput::write_all(Console& console, ConsoleUnits& units, const char* data, size_t size) {
    constexpr size_t piece_limit = ConsoleUnits::size - Utf16FromUtf8::room_needed(0);
    FirstConsoleWrite first = FirstConsoleWrite::none;
    while (size > 0) {
        const size_t piece = size < piece_limit ? size : piece_limit;
        size_t left = encoder_.convert(data, piece, units.units);
        data += piece;
        size -= piece;
        const char16_t* next = units.units;
        while (left > 0) {
            const size_t taken = console.write(next, left);
            if (first == FirstConsoleWrite::none) first = taken > 0 ? FirstConsoleWrite::taken : FirstConsoleWrite::refused;
            if (taken == 0) {
                encoder_.drop_waiting();
                return first;
            }
            next += taken;
            left -= taken;
        }
    }
    return first;
}

}  // namespace echo_child
