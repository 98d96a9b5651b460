/*
 * Checks the byte searches, the search that copies on its way and the plain copy against answers
 * the tests work out for themselves. Tables of function pointers let one test body run over the
 * portable implementation and, where ECHO_CHILD_VECTOR_BYTES is defined, the vector one. The tests
 * share one list of sizes and a filler of bytes that cannot match, into which each search test
 * plants its matches. The last search tests check which implementation the program's own names
 * lead to and the bit arithmetic of the vector masks.
 */
#include "bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using echo_child::copy_bytes;
using namespace std::string_literals;

// Sizes on both sides of each step of the searches and the copy: words of 8,
// vectors and pieces of 16, blocks of 64, the portable near stretch and
// blocks of 256.
std::vector<std::size_t> sizes() {
    std::vector<std::size_t> result;
    for (std::size_t size = 0; size <= 140; ++size) result.push_back(size);
    // Nine to each side covers a whole word of 8 and one byte more: around 256 the sizes run from
    // 247 to 265.
    for (const std::size_t around : {192u, 256u, 512u, 768u, 1024u}) {
        for (std::size_t size = around - 9; size <= around + 9; ++size) result.push_back(size);
    }
    // 600 is 2 * 256 + 88, so whole blocks of 256 leave a long tail, itself 64 + 24.
    result.push_back(600);
    return result;
}

// A search as the program has it, in each implementation, and the bytes it
// looks for (is_match) and bytes that stand for a match in the tests.
struct Search {
    const char* name;
    // Gives the first match, or `to` when the range has none.
    const char* (*find)(const char* from, const char* to);
    bool (*is_match)(char c);
    // Must not be empty: the tests take its front and index it modulo its size.
    std::vector<char> matches;
};

// The byte is a template argument so that each instance is a plain function, which fits the
// pointer in Search.
template <char Byte>
bool equals(char c) {
    return c == Byte;
}
bool is_line_feed_or_zero(char c) { return c == '\n' || c == '\0'; }

// Fixes the byte sought, which gives find_byte the two-pointer shape of Search::find.
template <char Byte>
const char* portable_find(const char* from, const char* to) {
    return echo_child::portable_bytes::find_byte(from, to, Byte);
}
#ifdef ECHO_CHILD_VECTOR_BYTES
template <char Byte>
const char* vector_find(const char* from, const char* to) {
    return echo_child::vector_bytes::find_byte(from, to, Byte);
}
#endif

std::vector<Search> searches() {
    std::vector<Search> result = {
        {"portable find_byte LF", portable_find<'\n'>, equals<'\n'>, {'\n'}},
        {"portable find_byte 0", portable_find<'\0'>, equals<'\0'>, {'\0'}},
        {"portable find_byte 0x80", portable_find<'\x80'>, equals<'\x80'>, {'\x80'}},
        {"portable find_byte 0xFF", portable_find<'\xff'>, equals<'\xff'>, {'\xff'}},
        {"portable find_byte 0x7F", portable_find<'\x7f'>, equals<'\x7f'>, {'\x7f'}},
        {"portable find_line_feed_or_zero", echo_child::portable_bytes::find_line_feed_or_zero, is_line_feed_or_zero,
         {'\n', '\0'}},
    };
#ifdef ECHO_CHILD_VECTOR_BYTES
    const std::vector<Search> vector = {
        {"vector find_byte LF", vector_find<'\n'>, equals<'\n'>, {'\n'}},
        {"vector find_byte 0", vector_find<'\0'>, equals<'\0'>, {'\0'}},
        {"vector find_byte 0x80", vector_find<'\x80'>, equals<'\x80'>, {'\x80'}},
        {"vector find_byte 0xFF", vector_find<'\xff'>, equals<'\xff'>, {'\xff'}},
        {"vector find_byte 0x7F", vector_find<'\x7f'>, equals<'\x7f'>, {'\x7f'}},
        {"vector find_line_feed_or_zero", echo_child::vector_bytes::find_line_feed_or_zero, is_line_feed_or_zero,
         {'\n', '\0'}},
    };
    result.insert(result.end(), vector.begin(), vector.end());
#endif
    return result;
}

// Every byte value that is no match, 0x80 and above among them, in a mixed
// order.
std::string filler(std::size_t size, bool (*is_match)(char)) {
    std::string bytes;
    // The loop counts the bytes kept, not the values tried, so a skipped value does not shorten
    // the result. As 37 is odd, i * 37 + 11 goes through all 256 byte values before it repeats:
    // 11, 48, 85 and so on. At i = 83 it is 3082, whose low byte is 10, a line feed, left out
    // where that is a match.
    for (unsigned i = 0; bytes.size() < size; ++i) {
        const char c = static_cast<char>(i * 37u + 11u);
        if (!is_match(c)) bytes += c;
    }
    return bytes;
}

TEST(Search, FindsTheFirstMatchWhereverItIsAndNothingWhenThereIsNone) {
    constexpr std::size_t slack = 16;
    for (const Search& search : searches()) {
        for (const char match : search.matches) {
            for (const std::size_t size : sizes()) {
                for (const std::size_t offset : {0u, 1u, 3u, 7u, 13u}) {
                    // A match just before the range or just after it must not count.
                    const std::string around(slack, match);
                    std::string buffer = around + std::string(offset, match) + filler(size, search.is_match) + around;
                    // The bytes after the range keep this index valid even when size is 0.
                    const char* const start = &buffer[slack + offset];
                    ASSERT_EQ(search.find(start, start + size), start + size)
                        << search.name << ": no match, size " << size << ", offset " << offset;
                    for (std::size_t at = 0; at < size; ++at) {
                        // A fresh copy drops the matches planted for the previous place. It has
                        // storage of its own, so the start must be taken again.
                        std::string copy = buffer;
                        char* const first = &copy[slack + offset];
                        first[at] = match;
                        // A later match, of each kind.
                        for (const std::size_t later : {at + 1, at + 3, at + 17}) {
                            // With two kinds of match, the later ones are of the other kind than
                            // an even or odd `at` suggests: for at = 4 the places 5, 7 and 21 are
                            // odd and take a zero byte, for at = 5 the places 6, 8 and 22 take a
                            // line feed. Each kind is thus tried with the other behind it.
                            if (later < size) first[later] = search.matches[later % search.matches.size()];
                        }
                        ASSERT_EQ(search.find(first, first + size), first + at)
                            << search.name << ": byte " << int(match) << ", size " << size << ", offset " << offset
                            << ", match at " << at;
                    }
                }
            }
        }
    }
}

// Under AddressSanitizer a read outside the range fails: the range is the
// whole of its allocation.
TEST(Search, ReadsNothingOutsideItsRange) {
    for (const Search& search : searches()) {
        for (const std::size_t size : sizes()) {
            const std::string bytes = filler(size, search.is_match);
            // The place `size` stands for no match. For size 0, size - 1 wraps round to the
            // largest value, which the check below skips.
            for (const std::size_t at : {size, size - 1, size / 2, std::size_t{0}}) {
                if (at > size) continue;
                // An array of exactly this size, since a std::string keeps a terminator past its
                // text, where a read one byte too far would go unnoticed.
                const auto range = std::make_unique<char[]>(size);
                bytes.copy(range.get(), size);
                if (at < size) range[at] = search.matches.front();
                const char* const found = search.find(range.get(), range.get() + size);
                ASSERT_EQ(found, range.get() + (at < size ? at : size)) << search.name << ", size " << size;
            }
        }
    }
}

// The search that copies on the way, in each implementation.
struct CopySearch {
    const char* name;
    // The result points into the input, not into out.
    const char* (*copy)(char* out, const char* from, const char* to);
};

std::vector<CopySearch> copy_searches() {
    return {
        {"portable", echo_child::portable_bytes::copy_to_line_feed_or_zero},
#ifdef ECHO_CHILD_VECTOR_BYTES
        {"vector", echo_child::vector_bytes::copy_to_line_feed_or_zero},
#endif
    };
}

// It finds what find_line_feed_or_zero finds, copies the bytes before it
// and writes nowhere outside its to - from bytes of out.
TEST(Search, CopyingSearchCopiesTheBytesBeforeTheMatchAndWritesOnlyItsRange) {
    constexpr std::size_t guard = 16;
    for (const CopySearch& search : copy_searches()) {
        for (const std::size_t size : sizes()) {
            for (const std::size_t offset : {0u, 5u}) {
                const std::string input = filler(offset + size, is_line_feed_or_zero);
                // The last round, at == size, plants nothing, so the whole range must be copied
                // and its end returned.
                for (std::size_t at = 0; at <= size; ++at) {
                    std::string bytes = input;
                    if (at < size) bytes[offset + at] = at % 2 == 0 ? '\n' : '\0';
                    std::string out(guard + offset + size + guard, '#');
                    const char* const from = bytes.data() + offset;
                    const char* const found = search.copy(&out[guard + offset], from, from + size);
                    ASSERT_EQ(found, from + at) << search.name << ", size " << size << ", match at " << at;
                    // Only the bytes before the match are compared: from there to the end of the
                    // range, out may hold anything.
                    ASSERT_EQ(out.substr(guard + offset, at), bytes.substr(offset, at))
                        << search.name << ", size " << size << ", match at " << at;
                    ASSERT_EQ(out.substr(0, guard + offset), std::string(guard + offset, '#')) << search.name;
                    ASSERT_EQ(out.substr(guard + offset + size), std::string(guard, '#'))
                        << search.name << ", size " << size << ", match at " << at;
                }
            }
        }
    }
}

TEST(Search, ProgramUsesOneOfTheImplementationsTested) {
    // The s suffix keeps the text past its zero byte: 8 bytes, with the zero at 3 and the line
    // feed at 6.
    const std::string text = "abc\0de\nf"s;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    EXPECT_EQ(echo_child::find_byte(begin, end, '\n'), begin + 6);
    EXPECT_EQ(echo_child::find_line_feed_or_zero(begin, end), begin + 3);
#if defined(ECHO_CHILD_VECTOR_BYTES) && !defined(ECHO_CHILD_PORTABLE_BYTES)
    // Both implementations give the same results, so only the function's address tells which one
    // the program's name stands for.
    EXPECT_EQ(&echo_child::find_line_feed_or_zero, &echo_child::vector_bytes::find_line_feed_or_zero);
#else
    EXPECT_EQ(&echo_child::find_line_feed_or_zero, &echo_child::portable_bytes::find_line_feed_or_zero);
#endif
}

#ifdef ECHO_CHILD_VECTOR_BYTES
// Over every bit of a vector's mask of bytes.
TEST(Search, LowestBitIsFoundAmongHigherOnes) {
    using namespace echo_child::vector_bytes;
    constexpr unsigned width = vector_size * bits_per_byte;
    // Shifting a 64-bit value by 64 is undefined, so a full-width mask is made without a shift.
    const std::uint64_t all = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
    for (unsigned bit = 0; bit < width; ++bit) {
        for (const std::uint64_t higher : {std::uint64_t{0}, ~std::uint64_t{0}, std::uint64_t{0xa5a5a5a5a5a5a5a5u}}) {
            // Bit 63 has nothing above it, and the shift by 64 it would need is undefined. For bit
            // 2 with all higher bits set, the value ends in 11111100 and the answer must be 2;
            // `all` then cuts off what lies beyond the mask's width.
            const std::uint64_t bits = (std::uint64_t{1} << bit | (bit + 1 == 64 ? 0 : higher << (bit + 1))) & all;
            ASSERT_EQ(lowest_bit(bits), bit) << "bits " << bits;
        }
    }
}
#endif

TEST(CopyBytes, CopiesExactlyTheBytesAskedForAtAnyAlignment) {
    for (const std::size_t size : sizes()) {
        for (const std::size_t from_offset : {0u, 1u, 5u}) {
            for (const std::size_t to_offset : {0u, 3u, 8u}) {
                // The 16 spare bytes keep the copy inside the source at the largest offset, 5.
                const std::string source = filler(size + 16, is_line_feed_or_zero);
                std::string target(size + 32, '#');
                copy_bytes(&target[8 + to_offset], source.data() + from_offset, size);
                // The 32 extra bytes of the target split into 8 + to_offset before the copy and 24
                // - to_offset after it, at least 8 on either side, so comparing the whole string
                // also shows a write just outside the range.
                const std::string expected =
                    std::string(8 + to_offset, '#') + source.substr(from_offset, size) + std::string(24 - to_offset, '#');
                ASSERT_EQ(target, expected) << "size " << size << ", offsets " << from_offset << " and " << to_offset;
            }
        }
    }
}

}  // namespace
