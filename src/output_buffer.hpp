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
    OutputBuffer(Streams& streams, OutputStream stream) : streams_(streams), stream_(stream) {
        const std::string_view newline = streams.newline();
        newline_size_ = newline.size();
        newline.copy(newline_, sizeof newline_);
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(const char* data, std::size_t size) {
        if (size > room()) {
            flush();
            if (size >= Capacity) {
                streams_.write_all(stream_, data, size);
                return;
            }
        }
        std::memcpy(next_, data, size);
        next_ += size;
    }

    void put(std::string_view text) { put(text.data(), text.size()); }

    // The text and a line end. Both bytes of newline_ are stored and one or
    // two of them kept: a line end costs no call to memcpy.
    // The default is "", not {}: memcpy must not be given a null pointer,
    // even for no bytes.
    void put_line(std::string_view text = "") {
        if (text.size() + sizeof newline_ <= room()) {
            std::memcpy(next_, text.data(), text.size());
            next_ += text.size();
        } else {
            put(text);
            if (room() < sizeof newline_) flush();
        }
        next_[0] = newline_[0];
        next_[1] = newline_[1];
        next_ += newline_size_;
    }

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
        if (next_ == buffer_) return;
        streams_.write_all(stream_, buffer_, static_cast<std::size_t>(next_ - buffer_));
        next_ = buffer_;
    }

private:
    std::size_t room() const { return static_cast<std::size_t>(buffer_ + Capacity - next_); }

    Streams& streams_;
    const OutputStream stream_;
    char newline_[2] = {};  // "\n" or "\r\n"
    std::size_t newline_size_;
    char buffer_[Capacity];
    char* next_ = buffer_;  // where the next byte goes
};

}  // namespace echo_child
