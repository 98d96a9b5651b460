#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace echo_child {

// The two byte routines of the hot path: finding a line end and copying a
// line's text. A C library's memchr and memcpy may be simple loops or slow
// to start on short runs (musl's are), and most lines are short; these are
// fast in plain C++ whatever library is underneath.

namespace bytes_detail {

constexpr uint64_t ones = 0x0101010101010101u;
constexpr ptrdiff_t block_size = 256;

// A flag in the top bit of each of the eight bytes at from that equals the
// byte repeated in pattern; above the first match a flag may be false. The
// bytes are put together in memory order, so that the lowest flag marks the
// first match on every machine (compilers make this one load).
inline uint64_t match_flags(const char* from, uint64_t pattern) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(from);
    const uint64_t word = (uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
                           uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 | uint64_t{b[7]} << 56) ^
                          pattern;
    return (word - ones) & ~word & ones << 7;
}

// Which of the eight bytes the lowest of flags marks: the lowest flag alone,
// shifted down to 1 << (8 * index), times these bytes puts index in the top
// byte.
inline size_t first_flagged(uint64_t flags) {
    return static_cast<size_t>((((flags & (0 - flags)) >> 7) * 0x0001020304050607u) >> 56);
}

// Whether one of the block_size bytes at from is byte: written without an
// early exit, so that the compiler compares many bytes at once.
inline bool block_has(const char* from, char byte) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(from);
    unsigned char lowest = 0xff;
    for (ptrdiff_t i = 0; i < block_size; ++i) {
        const unsigned char difference = static_cast<unsigned char>(b[i] ^ static_cast<unsigned char>(byte));
        lowest = difference < lowest ? difference : lowest;
    }
    return lowest == 0;
}

}  // namespace bytes_detail

// The first byte equal to byte in [from, to), or to when there is none. A
// line end is usually near, and two words at a time find its place at
// once; a long stretch without one goes by blocks.
inline const char* find_byte(const char* from, const char* to, char byte) {
    using namespace bytes_detail;
    const uint64_t pattern = ones * static_cast<unsigned char>(byte);
    const char* const near_end = to - from > block_size ? from + block_size : to;
    for (; near_end - from >= 16; from += 16) {
        const uint64_t low = match_flags(from, pattern);
        const uint64_t high = match_flags(from + 8, pattern);
        if ((low | high) != 0) return low != 0 ? from + first_flagged(low) : from + 8 + first_flagged(high);
    }
    while (to - from >= block_size && !block_has(from, byte)) from += block_size;
    for (; to - from >= 8; from += 8) {
        const uint64_t flags = match_flags(from, pattern);
        if (flags != 0) return from + first_flagged(flags);
    }
    for (; from != to; ++from) {
        if (*from == byte) return from;
    }
    return to;
}

// memcpy for runs that do not overlap, in a few fixed-size pieces, the
// last ones overlapping those before: no call, no start-up cost, and as fast
// on a long run as the copies of the pipes around it.
inline void copy_bytes(char* to, const char* from, size_t size) {
    if (size >= 16) {
        for (size_t done = 0; done + 16 < size; done += 16) memcpy(to + done, from + done, 16);
        memcpy(to + size - 16, from + size - 16, 16);
    } else if (size >= 8) {
        memcpy(to, from, 8);
        memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        memcpy(to, from, 4);
        memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

}  // namespace echo_child
