#pragma once

#include <stddef.h>

namespace echo_child {

// The stop word, with case folded for the letters A to Z only.
inline bool is_stop_word(const char* text, size_t size) {
    constexpr char stop_word[] = "exit";
    if (size != sizeof stop_word - 1) return false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != stop_word[i]) return false;
    }
    return true;
}

}  // namespace echo_child
