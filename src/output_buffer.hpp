#pragma once

#include "bytes.hpp"
#include "streams.hpp"

#include <limits.h>
#include <stddef.h>
#include <string.h>

namespace echo_child {

// Collects output in a fixed buffer and hands it to its stream in as few
// writes as possible. Nothing leaves before flush() unless the buffer fills.
template <class Streams, size_t Capacity>
class OutputBuffer {
public:
    OutputBuffer(Streams& streams, OutputStream stream) : streams_(streams), stream_(stream) {
        const Text newline = streams.newline();
        newline_size_ = newline.size();
        memcpy(newline_, newline.data(), newline_size_ < sizeof newline_ ? newline_size_ : sizeof newline_);
    }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Takes at most Capacity bytes at a time.
    void put(const char* data, size_t size) {
        if (size > room()) flush();
        copy_bytes(next_, data, size);
        next_ += size;
    }

    void put(Text text) { put(text.data(), text.size()); }

    // The text and a line end. Where there is room for both bytes of
    // newline_, both are stored and one or two of them kept: a line end costs
    // no call to memcpy. Where there is not, the line end takes the room that
    // is left, so that the buffer fills to its last byte before it is written.
    // The default is "", not {}: memcpy must not be given a null pointer,
    // even for no bytes.
    void put_line(Text text = "") {
        if (text.size() + sizeof newline_ > room()) {
            put(text);
            put(newline_, newline_size_);
            return;
        }
        memcpy(next_, text.data(), text.size());
        next_ += text.size();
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
        put(first, static_cast<size_t>(digits + sizeof digits - first));
    }

    void flush() {
        if (next_ == buffer_) return;
        streams_.write_all(stream_, buffer_, static_cast<size_t>(next_ - buffer_));
        next_ = buffer_;
    }

private:
    size_t room() const { return static_cast<size_t>(buffer_ + Capacity - next_); }

    Streams& streams_;
    const OutputStream stream_;
    char newline_[2] = {};  // "\n" or "\r\n"
    size_t newline_size_;
    char buffer_[Capacity];
    char* next_ = buffer_;  // where the next byte goes
};

}  // namespace echo_child
