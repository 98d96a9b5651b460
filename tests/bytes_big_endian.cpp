// The portable searches on a big-endian machine: they read eight bytes as
// one word, and must still find the first match in memory order. There is no big-endian C
// library to link with, so this program stands alone: its own entry point,
// its exit status the verdict (0: every case found where it is).

#include "bytes.hpp"

#include <stddef.h>

namespace {

using echo_child::find_byte;
using echo_child::find_line_feed_or_zero;

constexpr size_t slack = 8;
constexpr size_t largest = 1024 + 9;
char buffer[slack + 7 + largest + slack];

// Whether the search for line ends looks for c.
bool line_end_or_zero(char c) { return c == '\n' || c == '\0'; }

// The search for target: find_byte, or with line_ends the search for line
// feeds and zero bytes, target being one of them.
const char* find(const char* from, const char* to, char target, bool line_ends) {
    return line_ends ? find_line_feed_or_zero(from, to) : find_byte(from, to, target);
}

// Every byte value that is not searched for, in a mixed order, and target
// around them.
void fill(size_t begin, size_t size, char target, bool line_ends) {
    for (size_t i = 0; i < sizeof buffer; ++i) buffer[i] = target;
    unsigned value = 0;
    for (size_t i = 0; i < size; ++i) {
        char c;
        do {
            c = static_cast<char>(value++ * 37u + 11u);
        } while (c == target || (line_ends && line_end_or_zero(c)));
        buffer[begin + i] = c;
    }
}

bool finds_every_match(char target, size_t size, size_t offset, bool line_ends) {
    const size_t begin = slack + offset;
    fill(begin, size, target, line_ends);
    char* const start = buffer + begin;
    if (find(start, start + size, target, line_ends) != start + size) return false;
    for (size_t at = 0; at < size; ++at) {
        const char was = start[at];
        start[at] = target;
        const bool later = at + 3 < size;
        const char after = later ? start[at + 3] : 0;
        if (later) start[at + 3] = target;
        if (find(start, start + size, target, line_ends) != start + at) return false;
        start[at] = was;
        if (later) start[at + 3] = after;
    }
    return true;
}

}  // namespace

extern "C" int count_failures() {
    int failures = 0;
    const char targets[] = {'\n', '\0', '\x01', '\x7f', '\x80', '\xff'};
    const size_t offsets[] = {0, 1, 3, 7};
    const bool kinds[] = {false, true};
    for (const bool line_ends : kinds) {
        for (const char target : targets) {
            if (line_ends && !line_end_or_zero(target)) continue;
            for (const size_t offset : offsets) {
                for (size_t size = 0; size <= 40; ++size) failures += !finds_every_match(target, size, offset, line_ends);
                for (size_t around = 256; around <= 1024; around += 256) {
                    for (size_t size = around - 9; size <= around + 9; ++size) {
                        failures += !finds_every_match(target, size, offset, line_ends);
                    }
                }
            }
        }
    }
    return failures;
}

// The entry point: the verdict as the exit status, through Linux's exit call.
asm(".globl _start\n"
    "_start:\n"
    "  bl count_failures\n"
    "  cmp w0, #0\n"
    "  cset w0, ne\n"
    "  mov x8, #93\n"
    "  svc #0\n");
