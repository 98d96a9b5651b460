#pragma once

#include "streams.hpp"

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace echo_child {

// Collects output in a fixed buffer and hands it to its stream in as few
// writes as possible. Nothing leaves before flush() unless the buffer fills.
template <class Streams, std::size_t Capacity>
class OutputBuffer {
public:
    OutputBuffer(Streams& streams, OutputStream stream)
        : streams_(streams), stream_(stream), newline_(streams.newline()) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(const char* data, std::size_t size) {
        if (size > Capacity - used_) {
            flush();
            if (size >= Capacity) {
                streams_.write_all(stream_, data, size);
                return;
            }
        }
        std::memcpy(buffer_ + used_, data, size);
        used_ += size;
    }

    void put(std::string_view text) { put(text.data(), text.size()); }

    void put_newline() { put(newline_); }

    void put_decimal(int value) {
        char digits[sizeof(int) * CHAR_BIT / 3 + 2];
        char* first = digits + sizeof digits;
        // Through unsigned, so that the most negative int has a magnitude.
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            *--first = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) *--first = '-';
        put(first, static_cast<std::size_t>(digits + sizeof digits - first));
    }

    void flush() {
        if (used_ == 0) return;
        streams_.write_all(stream_, buffer_, used_);
        used_ = 0;
    }

private:
    Streams& streams_;
    const OutputStream stream_;
    const std::string_view newline_;
    std::size_t used_ = 0;
    char buffer_[Capacity];
};

}  // namespace echo_child
