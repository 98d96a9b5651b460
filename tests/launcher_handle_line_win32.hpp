#pragma once

// The console launcher's first line on its standard output: the handle of
// the program it started, as the test that started the launcher holds it,
// in a line of a fixed size, so that the test tells it from the program's
// output that follows however much of that has come when it first looks.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace test::win32 {

constexpr std::size_t handle_line_size = 17;  // 16 hexadecimal digits and a line feed

inline std::string handle_line(HANDLE handle) {
    char line[handle_line_size + 1];
    std::snprintf(line, sizeof line, "%016llx\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return line;
}

// The handle in the first handle_line_size bytes of text, or null where
// they are no handle line.
inline HANDLE handle_from_line(const std::string& text) {
    if (text.size() < handle_line_size || text[handle_line_size - 1] != '\n') return nullptr;
    const std::string digits = text.substr(0, handle_line_size - 1);
    if (digits.find_first_not_of("0123456789abcdef") != std::string::npos) return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(digits, nullptr, 16)));
}

}  // namespace test::win32
