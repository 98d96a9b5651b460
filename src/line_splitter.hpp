#pragma once

#include <cstddef>

namespace echo_child {

// A piece of one input line, ready to echo: its text, with the line end and
// everything from the line's first zero byte on already left out, and where
// the piece stands in its line.
struct Fragment {
    const char* text;
    std::size_t size;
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
    static constexpr std::size_t capacity = 64 * 1024;

    LineSplitter() = default;
    LineSplitter(const LineSplitter&) = delete;
    LineSplitter& operator=(const LineSplitter&) = delete;

    char* space() { return buffer_ + end_; }
    std::size_t space_size() const { return capacity - end_; }
    void filled(std::size_t count) { end_ += count; }
    void end_of_input() { input_ended_ = true; }

    // True when the input has ended and every line has been handed out.
    bool finished() const { return input_ended_ && begin_ == end_ && !in_line_; }

    // The next fragment, or false when more input is needed (or none comes).
    bool next(Fragment& fragment);

private:
    void hand_out(Fragment& fragment, const char* data, std::size_t size, bool ends_line);

    std::size_t begin_ = 0;    // first byte not yet handed out
    std::size_t end_ = 0;      // one past the last byte read
    std::size_t scanned_ = 0;  // no line feed from begin_ up to here
    bool in_line_ = false;     // a fragment of the current line is out already
    bool text_ended_ = false;  // a zero byte ended the current line's text
    bool input_ended_ = false;
    char buffer_[capacity];
};

}  // namespace echo_child
