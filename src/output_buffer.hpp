#pragma once

#include "bytes.hpp"
#include "stream_types.hpp"

#include <limits.h>
#include <stddef.h>

namespace echo_child {

// Collects output in a fixed buffer, which its owner keeps for as long, and
// hands it to its stream in as few writes as possible. Nothing leaves before
// flush() unless the buffer fills.
template <class Streams, size_t Capacity>
class OutputBuffer {
public:
    OutputBuffer(Streams& streams, OutputStream stream, char (&buffer)[Capacity])
        : streams_(streams), stream_(stream), newline_(streams.newline()), buffer_(buffer), next_(buffer) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Takes at most Capacity bytes at a time. Where they do not fit after
    // the bytes collected so far, those are written first: no put is cut
    // between two writes.
    void put(const char* data, size_t size) {
        if (size > room()) flush();
        copy_bytes(next_, data, size);
        next_ += size;
    }

    void put(Text text) { put(text.data(), text.size()); }

    // The text and a line end, two puts: where only the text fits, the line
    // end starts the next write.
    void put_line(Text text = "") {
        put(text);
        put(newline_);
    }

    void put_decimal(unsigned value) {
        char digits[sizeof value * CHAR_BIT / 3 + 1];
        char* first = digits + sizeof digits;
        do {
            *--first = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        put(first, static_cast<size_t>(digits + sizeof digits - first));
    }

    // For a writer that puts bytes in place itself: where the next byte
    // goes and how many fit; then filled_to(end) with the end of what it
    // put there. Bytes past that end may be written over meanwhile.
    char* space() { return next_; }
    size_t space_size() const { return room(); }
    void filled_to(char* end) { next_ = end; }

    void flush() {
        if (next_ == buffer_) return;
        streams_.write_all(stream_, buffer_, static_cast<size_t>(next_ - buffer_));
        next_ = buffer_;
    }

private:
    size_t room() const { return static_cast<size_t>(buffer_ + Capacity - next_); }

    Streams& streams_;
    const OutputStream stream_;
    const Text newline_;
    char* const buffer_;
    char* next_;  // where the next byte goes
};

}  // namespace echo_child
