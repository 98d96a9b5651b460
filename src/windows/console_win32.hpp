#pragma once

// A Windows console handle as console_text.hpp uses it. The console's code
// pages and modes are its owner's and stay as they are.

#include "console_read.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stddef.h>

namespace echo_child {

class WindowsConsole {
public:
    explicit WindowsConsole(HANDLE handle) : handle_(handle) {}

    // ReadConsoleW, so that every character arrives whatever the input code
    // page.
    ConsoleRead read(char16_t* units, size_t wanted);
    bool processes_input();
    // WriteConsoleW, so that every character shows whatever the output code
    // page: the units taken, 0 when the console refused.
    size_t write(const char16_t* units, size_t count);

private:
    HANDLE handle_;
};

}  // namespace echo_child
