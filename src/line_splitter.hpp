#pragma once

#include "bytes.hpp"

#include <stddef.h>
#include <string.h>

namespace echo_child {

// A piece of one input line, ready to echo: its text, with the line end and
// everything from the line's first zero byte on already left out, and where
// the piece stands in its line.
struct Fragment {
    const char* text;
    size_t size;
    bool starts_line;
    bool ends_line;
};

// Cuts a byte stream into lines. A line feed ends a line; a CR directly
// before it belongs to the line end, even when the two arrive in different
// reads; any other CR is an ordinary byte. The input's end ends a last line
// that has no line feed.
//
// The caller reads into space(), reports the count with filled() or the end
// with end_of_input(), then takes fragments with next() until it returns
// false. A line that fits the buffer comes as one fragment. A longer line
// comes as several, so that memory stays the same however long lines are.
// No system calls here: whoever owns the splitter does the reading.
class LineSplitter {
public:
    static constexpr size_t capacity = 64 * 1024;

    // The splitter works in buffer, which its owner keeps for as long.
    explicit LineSplitter(char (&buffer)[capacity]) : buffer_(buffer) {}
    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    char* space() { return buffer_ + end_; }
    size_t space_size() const { return capacity - end_; }
    void filled(size_t count);
    void end_of_input() { input_ended_ = true; }

    // True when the input has ended and every line has been handed out.
    bool finished() const { return input_ended_ && begin_ == end_ && !in_line_; }

    // The next fragment, or false when more input is needed (or none comes).
    bool next(Fragment& fragment);

private:
    static constexpr size_t none = static_cast<size_t>(-1);

    void hand_out(Fragment& fragment, size_t start, size_t size, bool ends_line);
    size_t find_zero(size_t from, size_t to) const;

    size_t begin_ = 0;    // first byte not yet handed out
    size_t end_ = 0;      // one past the last byte read
    size_t scanned_ = 0;  // no line feed from begin_ up to here
    // The first zero byte from begin_ on, or none. Zero bytes are rare, so
    // each read is searched for one once, not each line.
    size_t first_zero_ = none;
    bool in_line_ = false;     // a fragment of the current line is out already
    bool text_ended_ = false;  // a zero byte ended the current line's text
    bool input_ended_ = false;
    char* const buffer_;
};

inline void LineSplitter::filled(size_t count) {
    if (first_zero_ == none) first_zero_ = find_zero(end_, end_ + count);
    end_ += count;
}

inline size_t LineSplitter::find_zero(size_t from, size_t to) const {
    const char* const zero = find_byte(buffer_ + from, buffer_ + to, '\0');
    return zero != buffer_ + to ? static_cast<size_t>(zero - buffer_) : none;
}

inline bool LineSplitter::next(Fragment& fragment) {
    const size_t start = begin_;

    // Bytes already searched are not searched again, so that a long line
    // arriving a byte at a time costs no more than one arriving at once.
    const char* const found = find_byte(buffer_ + scanned_, buffer_ + end_, '\n');
    if (found != buffer_ + end_) {
        const size_t line_feed = static_cast<size_t>(found - buffer_);
        size_t size = line_feed - start;
        if (size > 0 && buffer_[line_feed - 1] == '\r') --size;
        begin_ = scanned_ = line_feed + 1;
        hand_out(fragment, start, size, true);
        return true;
    }

    if (input_ended_) {
        if (start == end_ && !in_line_) return false;
        begin_ = scanned_ = end_;
        hand_out(fragment, start, end_ - start, true);
        return true;
    }

    // An unfinished line waits at the front of the buffer for more input.
    if (start != 0) {
        memmove(buffer_, buffer_ + start, end_ - start);
        end_ -= start;
        begin_ = 0;
        if (first_zero_ != none) first_zero_ -= start;
    }
    // None of it holds a line feed: the next search starts where its next
    // bytes will go, also once a full buffer of it has been handed out.
    scanned_ = end_;
    if (end_ < capacity) return false;

    // The line fills the whole buffer: hand out all of it but a final CR,
    // which may yet turn out to belong to the line end.
    const size_t size = buffer_[capacity - 1] == '\r' ? capacity - 1 : capacity;
    begin_ = size;
    hand_out(fragment, 0, size, false);
    return true;
}

inline void LineSplitter::hand_out(Fragment& fragment, size_t start, size_t size, bool ends_line) {
    if (text_ended_) size = 0;
    // The first zero byte lies in the piece being handed out (never on its
    // CR or LF): it ends the line's text, and the next one is searched for.
    if (first_zero_ < begin_) {
        if (!text_ended_) size = first_zero_ - start;
        text_ended_ = true;
        first_zero_ = find_zero(begin_, end_);
    }
    fragment = Fragment{buffer_ + start, size, !in_line_, ends_line};
    in_line_ = !ends_line;
    if (ends_line) text_ended_ = false;
}

}  // namespace echo_child
