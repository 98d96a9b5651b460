#include "bytes.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using echo_child::copy_bytes;
using echo_child::find_byte;

// Sizes on both sides of each step of the search and the copy: words of 8,
// pieces of 16, the near stretch and blocks of 256, the copy's limit of 256.
std::vector<std::size_t> sizes() {
    std::vector<std::size_t> result;
    for (std::size_t size = 0; size <= 40; ++size) result.push_back(size);
    for (const std::size_t around : {256u, 512u, 768u, 1024u}) {
        for (std::size_t size = around - 9; size <= around + 9; ++size) result.push_back(size);
    }
    result.push_back(600);
    return result;
}

// Every byte value but the one searched for, in a mixed order.
std::string filler(std::size_t size, char target) {
    std::string bytes;
    for (unsigned i = 0; bytes.size() < size; ++i) {
        const char c = static_cast<char>(i * 37u + 11u);
        if (c != target) bytes += c;
    }
    return bytes;
}

TEST(FindByte, FindsTheFirstMatchWhereverItIsAndNothingWhenThereIsNone) {
    constexpr std::size_t slack = 8;
    for (const char target : {'\n', '\0', '\x01', '\x7f', '\x80', '\xff'}) {
        for (const std::size_t size : sizes()) {
            for (const std::size_t offset : {0u, 1u, 3u, 7u}) {
                // A match just before the range or just after it must not count.
                std::string buffer = std::string(slack + offset, target) + filler(size, target) + std::string(slack, target);
                const std::size_t begin = slack + offset;
                ASSERT_EQ(find_byte(&buffer[begin], &buffer[begin] + size, target), &buffer[begin] + size)
                    << "no match, size " << size << ", offset " << offset;
                for (std::size_t at = 0; at < size; ++at) {
                    std::string copy = buffer;
                    char* const start = &copy[begin];
                    start[at] = target;
                    if (at + 3 < size) start[at + 3] = target;  // a later match
                    ASSERT_EQ(find_byte(start, start + size, target), start + at)
                        << "byte " << int(target) << ", size " << size << ", match at " << at;
                }
            }
        }
    }
}

TEST(CopyBytes, CopiesExactlyTheBytesAskedForAtAnyAlignment) {
    for (const std::size_t size : sizes()) {
        for (const std::size_t from_offset : {0u, 1u, 5u}) {
            for (const std::size_t to_offset : {0u, 3u, 8u}) {
                const std::string source = filler(size + 16, '\0');
                std::string target(size + 32, '#');
                copy_bytes(&target[8 + to_offset], source.data() + from_offset, size);
                const std::string expected =
                    std::string(8 + to_offset, '#') + source.substr(from_offset, size) + std::string(24 - to_offset, '#');
                ASSERT_EQ(target, expected) << "size " << size << ", offsets " << from_offset << " and " << to_offset;
            }
        }
    }
}

}  // namespace
