#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The byte routines of the hot path: finding a line end and copying a line's
// text. A C library's memchr and memcpy may be simple loops or slow to start
// on short runs (musl's are), and most lines are short; these are fast
// whatever library is underneath.
//
// Two implementations of the searches stand side by side: 16-byte vectors
// where every processor of the target has them (SSE2, as GCC and clang
// assume on every x86-64; NEON on little-endian arm64), and portable C++ a
// word at a time for every other target. The vector one is used where it
// exists, unless the build defines ECHO_CHILD_PORTABLE_BYTES; the tests
// check both against each other.
#if defined(__SSE2__)
#define ECHO_CHILD_VECTOR_BYTES 1
#include <x86intrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__) && !defined(__ARM_BIG_ENDIAN)
#define ECHO_CHILD_VECTOR_BYTES 1
#include <arm_acle.h>
#include <arm_neon.h>
#endif

namespace echo_child {

// memcpy for runs that do not overlap, in fixed-size pieces, the last one
// overlapping those before: no call, no start-up cost, and as fast on a long
// run as the copies of the pipes around it. Reads and writes exactly the
// size bytes.
inline void copy_bytes(char* to, const char* from, size_t size) {
    if (size >= 16) {
        char* const last_to = to + size - 16;
        const char* const last_from = from + size - 16;
        for (size_t blocks = (size - 1) / 128; blocks != 0; --blocks, to += 128, from += 128) memcpy(to, from, 128);
        for (; to < last_to; to += 16, from += 16) memcpy(to, from, 16);
        memcpy(last_to, last_from, 16);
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

// Where a zero byte or a line feed is, which the line splitter looks for at
// once: a line's text ends at its first zero byte.
namespace portable_bytes {

constexpr uint64_t ones = 0x0101010101010101u;
constexpr ptrdiff_t block_size = 256;

// The eight bytes at from as one word, put together in memory order, so
// that the lowest byte is the first on every machine (compilers make this
// one load).
inline uint64_t word_at(const char* from) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(from);
    return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 | uint64_t{b[4]} << 32 |
           uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 | uint64_t{b[7]} << 56;
}

// A flag in the top bit of each byte of word that is zero; above the first
// zero a flag may be false, the lowest is always right.
inline uint64_t zero_flags(uint64_t word) { return (word - ones) & ~word & ones << 7; }

// Which of the eight bytes the lowest of flags marks: the lowest flag alone,
// shifted down to 1 << (8 * index), times these bytes puts index in the top
// byte.
inline size_t first_flagged(uint64_t flags) {
    return static_cast<size_t>((((flags & (0 - flags)) >> 7) * 0x0001020304050607u) >> 56);
}

// The two kinds of search, each as: flags for the matches among eight bytes,
// and a byte that is zero exactly for a match.
struct ByteMatch {
    explicit ByteMatch(char byte) : byte_(static_cast<unsigned char>(byte)), pattern_(ones * byte_) {}
    uint64_t flags(const char* from) const { return zero_flags(word_at(from) ^ pattern_); }
    unsigned char distance(unsigned char b) const { return static_cast<unsigned char>(b ^ byte_); }

    unsigned char byte_;
    uint64_t pattern_;
};

struct LineFeedOrZeroMatch {
    static constexpr uint64_t line_feeds = ones * '\n';
    static uint64_t flags(const char* from) {
        const uint64_t word = word_at(from);
        return zero_flags(word) | zero_flags(word ^ line_feeds);
    }
    static unsigned char distance(unsigned char b) {
        const unsigned char to_line_feed = static_cast<unsigned char>(b ^ '\n');
        return b < to_line_feed ? b : to_line_feed;
    }
};

// Whether one of the block_size bytes at from matches: written without an
// early exit, so that the compiler compares many bytes at once.
template <class Match>
bool block_has(const char* from, const Match& match) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(from);
    unsigned char lowest = 0xff;
    for (ptrdiff_t i = 0; i < block_size; ++i) {
        const unsigned char distance = match.distance(b[i]);
        lowest = distance < lowest ? distance : lowest;
    }
    return lowest == 0;
}

// The first matching byte in [from, to), or to. A line end is usually near,
// and two words at a time find its place at once; a long stretch without
// one goes by blocks.
template <class Match>
const char* find_first(const char* from, const char* to, const Match& match) {
    const char* const near_end = to - from > block_size ? from + block_size : to;
    for (; near_end - from >= 16; from += 16) {
        const uint64_t low = match.flags(from);
        const uint64_t high = match.flags(from + 8);
        if ((low | high) != 0) return low != 0 ? from + first_flagged(low) : from + 8 + first_flagged(high);
    }
    while (to - from >= block_size && !block_has(from, match)) from += block_size;
    for (; to - from >= 8; from += 8) {
        const uint64_t flags = match.flags(from);
        if (flags != 0) return from + first_flagged(flags);
    }
    for (; from != to; ++from) {
        if (match.distance(static_cast<unsigned char>(*from)) == 0) return from;
    }
    return to;
}

// The first byte equal to byte in [from, to), or to when there is none.
inline const char* find_byte(const char* from, const char* to, char byte) {
    return find_first(from, to, ByteMatch(byte));
}

// The first line feed or zero byte in [from, to), or to when there is none.
inline const char* find_line_feed_or_zero(const char* from, const char* to) {
    return find_first(from, to, LineFeedOrZeroMatch());
}

// find_line_feed_or_zero, and the bytes before what it finds copied to out;
// the rest of out's to - from bytes may get anything.
inline const char* copy_to_line_feed_or_zero(char* out, const char* from, const char* to) {
    const char* const found = find_line_feed_or_zero(from, to);
    copy_bytes(out, from, static_cast<size_t>(found - from));
    return found;
}

}  // namespace portable_bytes

#ifdef ECHO_CHILD_VECTOR_BYTES
// The same searches 16 bytes at a time. Each vector is made into one whose
// zero bytes are exactly the matches; the lowest of several such vectors,
// byte by byte, tells at once whether any of them matched.
namespace vector_bytes {

constexpr ptrdiff_t vector_size = 16;
constexpr ptrdiff_t block_size = 8 * vector_size;

#if defined(__SSE2__)
using Vector = __m128i;
inline Vector load(const char* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }
inline void store(char* to, Vector v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); }
inline Vector repeated(char byte) { return _mm_set1_epi8(byte); }
inline Vector exclusive_or(Vector a, Vector b) { return _mm_xor_si128(a, b); }
inline Vector lowest(Vector a, Vector b) { return _mm_min_epu8(a, b); }
// One bit per byte of v that is zero, bit i for byte i; 0 when none is.
inline uint64_t zero_bits(Vector v) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}
constexpr unsigned bits_per_byte = 1;
// The index of the lowest set bit of bits, which is not 0.
inline size_t lowest_bit(uint64_t bits) { return static_cast<unsigned>(_bit_scan_forward(static_cast<int>(bits))); }
#else
using Vector = uint8x16_t;
inline Vector load(const char* from) { return vld1q_u8(reinterpret_cast<const uint8_t*>(from)); }
inline void store(char* to, Vector v) { vst1q_u8(reinterpret_cast<uint8_t*>(to), v); }
inline Vector repeated(char byte) { return vdupq_n_u8(static_cast<uint8_t>(byte)); }
inline Vector exclusive_or(Vector a, Vector b) { return veorq_u8(a, b); }
inline Vector lowest(Vector a, Vector b) { return vminq_u8(a, b); }
// Four bits per byte of v that is zero, bits 4i to 4i + 3 for byte i; 0
// when none is (NEON has no one-bit mask; narrowing each 16-bit lane by 4
// keeps a nibble of each byte).
inline uint64_t zero_bits(Vector v) {
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vceqzq_u8(v)), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
}
constexpr unsigned bits_per_byte = 4;
// The index of the lowest set bit of bits, which is not 0.
inline size_t lowest_bit(uint64_t bits) { return __clzll(__rbitll(bits)); }
#endif

// The two kinds of search, each as: a vector whose zero bytes are the
// matches of v, and lowest updated with them, each in the fewest steps.
struct ByteMatch {
    explicit ByteMatch(char byte) : pattern_(repeated(byte)) {}
    Vector distances(Vector v) const { return exclusive_or(v, pattern_); }
    void lower(Vector& lowest_so_far, Vector v) const { lowest_so_far = lowest(lowest_so_far, distances(v)); }
    Vector pattern_;
};

struct LineFeedOrZeroMatch {
    LineFeedOrZeroMatch() : line_feeds_(repeated('\n')) {}
    Vector distances(Vector v) const { return lowest(v, exclusive_or(v, line_feeds_)); }
    void lower(Vector& lowest_so_far, Vector v) const {
        lowest_so_far = lowest(lowest_so_far, v);
        lowest_so_far = lowest(lowest_so_far, exclusive_or(v, line_feeds_));
    }
    Vector line_feeds_;
};

// The first matching byte in [from, to), or to; with copies, also a copy of
// the bytes before it to out, which may get anything in the rest of its
// to - from bytes. Reads only [from, to): the last bytes of a range of 16
// or more are looked at again in the vector that ends with the range, those
// of a shorter one a word at a time.
template <bool copies, class Match, class PortableMatch>
const char* find_first(const char* from, const char* to, char* out, const Match& match,
                       const PortableMatch& portable_match) {
    // The vector at offset at from from, copied on the way.
    const auto take = [&](ptrdiff_t at) {
        const Vector v = load(from + at);
        if (copies) store(out + at, v);
        return v;
    };
    const auto advance = [&](ptrdiff_t count) {
        from += count;
        if (copies) out += count;
    };
    // Where the first match is in the vector at offset at, whose distances
    // have a zero.
    const auto first_match = [&](ptrdiff_t at, Vector distances) {
        return from + at + static_cast<ptrdiff_t>(lowest_bit(zero_bits(distances)) / bits_per_byte);
    };
    // Where the first match is in the two vectors at offset at, or to.
    const auto first_match_of_two = [&](ptrdiff_t at) {
        const Vector first = match.distances(take(at));
        const Vector second = match.distances(take(at + vector_size));
        if (zero_bits(lowest(first, second)) == 0) return to;
        return zero_bits(first) != 0 ? first_match(at, first) : first_match(at + vector_size, second);
    };
    // A line end is usually within the first four vectors.
    if (to - from >= 4 * vector_size) {
        const char* found = first_match_of_two(0);
        if (found == to) found = first_match_of_two(2 * vector_size);
        if (found != to) return found;
        advance(4 * vector_size);
    } else if (to - from < vector_size) {
        const char* const found = portable_bytes::find_first(from, to, portable_match);
        if (copies) copy_bytes(out, from, static_cast<size_t>(found - from));
        return found;
    }
    // Whether the block at offset at holds a match: its vectors checked
    // together.
    const auto block_has_match = [&](ptrdiff_t at) {
        Vector lowest_so_far = match.distances(take(at));
        match.lower(lowest_so_far, take(at + vector_size));
        match.lower(lowest_so_far, take(at + 2 * vector_size));
        match.lower(lowest_so_far, take(at + 3 * vector_size));
        match.lower(lowest_so_far, take(at + 4 * vector_size));
        match.lower(lowest_so_far, take(at + 5 * vector_size));
        match.lower(lowest_so_far, take(at + 6 * vector_size));
        match.lower(lowest_so_far, take(at + 7 * vector_size));
        return zero_bits(lowest_so_far) != 0;
    };
    // Where the first match is in the block at offset at, which holds one.
    // The copying search reads the block again in straight code, the last
    // vector unchecked; the other in a loop, as without stores between the
    // compiler would keep the whole block in registers for straight code,
    // at a greater cost in every block.
    const auto first_match_in_block = [&](ptrdiff_t at) {
        const ptrdiff_t last = at + block_size - vector_size;
        for (; !copies || at < last; at += vector_size) {
            const Vector distances = match.distances(load(from + at));
            if (zero_bits(distances) != 0) return first_match(at, distances);
        }
        return first_match(last, match.distances(load(from + last)));
    };
    // A long stretch goes by blocks, two to a turn of the loop, so that its
    // count and pointers move half as often.
    size_t blocks = static_cast<size_t>(to - from) / block_size;
    for (; blocks >= 2; blocks -= 2, advance(2 * block_size)) {
        if (block_has_match(0)) return first_match_in_block(0);
        if (block_has_match(block_size)) return first_match_in_block(block_size);
    }
    if (blocks != 0) {
        if (block_has_match(0)) return first_match_in_block(0);
        advance(block_size);
    }
    for (; to - from >= vector_size; advance(vector_size)) {
        const Vector distances = match.distances(take(0));
        if (zero_bits(distances) != 0) return first_match(0, distances);
    }
    if (from == to) return to;
    // Those of the last vector's bytes before from are known not to match.
    const ptrdiff_t last = (to - from) - vector_size;
    const Vector distances = match.distances(take(last));
    return zero_bits(distances) != 0 ? first_match(last, distances) : to;
}

// The first byte equal to byte in [from, to), or to when there is none.
inline const char* find_byte(const char* from, const char* to, char byte) {
    return find_first<false>(from, to, nullptr, ByteMatch(byte), portable_bytes::ByteMatch(byte));
}

// The first line feed or zero byte in [from, to), or to when there is none.
inline const char* find_line_feed_or_zero(const char* from, const char* to) {
    return find_first<false>(from, to, nullptr, LineFeedOrZeroMatch(), portable_bytes::LineFeedOrZeroMatch());
}

// find_line_feed_or_zero, and the bytes before what it finds copied to out
// on the way; the rest of out's to - from bytes may get anything.
inline const char* copy_to_line_feed_or_zero(char* out, const char* from, const char* to) {
    return find_first<true>(from, to, out, LineFeedOrZeroMatch(), portable_bytes::LineFeedOrZeroMatch());
}

}  // namespace vector_bytes
#endif

// The searches the program uses: the one choice between the two.
#if defined(ECHO_CHILD_VECTOR_BYTES) && !defined(ECHO_CHILD_PORTABLE_BYTES)
using vector_bytes::find_byte;
using vector_bytes::find_line_feed_or_zero;
using vector_bytes::copy_to_line_feed_or_zero;
#else
using portable_bytes::find_byte;
using portable_bytes::find_line_feed_or_zero;
using portable_bytes::copy_to_line_feed_or_zero;
#endif

}  // namespace echo_child
