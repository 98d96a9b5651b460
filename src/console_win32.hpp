#pragma once

// A Windows console as the program's input or output: the console holds
// UTF-16 text, the program UTF-8. The console's code pages and modes are
// its owner's and stay as they are.

#include "system_streams.hpp"
#include "utf16.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stddef.h>

namespace echo_child {

// Reads a console with ReadConsoleW, so that every character arrives
// whatever the input code page, and hands the text on as UTF-8.
class ConsoleInput {
public:
    ReadResult read(HANDLE console, char* buffer, size_t capacity);

private:
    // The input ends with this status once what it holds is handed out.
    void stop(ReadResult::Status status);

    Utf8FromUtf16 decoder_;
    // Text converted into a read whose buffer had no room for a whole
    // character, and handed out by the next reads.
    char held_[Utf8FromUtf16::room_needed(1)] = {};
    size_t held_begin_ = 0;
    size_t held_end_ = 0;
    bool stopped_ = false;
    ReadResult::Status stop_status_ = ReadResult::end;
};

// Writes UTF-8 to a console with WriteConsoleW, so that every character
// shows whatever the output code page.
class ConsoleOutput {
public:
    // Once the console takes nothing, drops the rest, as any failed write.
    void write_all(HANDLE console, const char* data, size_t size);

private:
    Utf16FromUtf8 encoder_;
};

}  // namespace echo_child
