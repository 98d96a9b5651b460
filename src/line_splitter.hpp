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
// Before each next(), take_plain_pieces() may hand out the pieces that need
// nothing special, copied straight to where their replies go.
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

    // The pieces from the next one on while they are plain: complete lines
    // and lines that fill the buffer, as next() would hand them out, that
    // no zero byte ends, no CR in an earlier read may end, and whose
    // replies have room. Each piece's text is copied to the place that
    // replies gives with room for it, open_line(room) where it starts a
    // line or continue_line(room) where it does not, and handed out with
    // close_line(text, size) where it ends its line, which is false to
    // stop after it, or leave_open(size). Returns false when replies
    // stopped, true when next() goes on.
    template <class Replies>
    bool take_plain_pieces(Replies& replies);

private:
    static constexpr size_t none = static_cast<size_t>(-1);

    const char* find_line_feed();
    void hand_out(Fragment& fragment, size_t start, size_t size, bool ends_line);

    size_t begin_ = 0;    // first byte not yet handed out
    size_t end_ = 0;      // one past the last byte read
    size_t scanned_ = 0;  // no line feed from begin_ up to here
    // The current line's first zero byte, once the search has passed it,
    // until it is handed out; none before. The search for the line feed
    // looks for a zero byte too until it has found one.
    size_t zero_ = none;
    bool in_line_ = false;     // a fragment of the current line is out already
    bool text_ended_ = false;  // a zero byte ended the current line's text
    bool input_ended_ = false;
    char* const buffer_;
};

inline void LineSplitter::filled(size_t count) { end_ += count; }

// The first line feed from scanned_ on, or the end of the bytes read; on the
// way, the line's first zero byte if it is still to be found.
inline const char* LineSplitter::find_line_feed() {
    const char* const end = buffer_ + end_;
    if (zero_ != none || text_ended_) return find_byte(buffer_ + scanned_, end, '\n');
    const char* const found = find_line_feed_or_zero(buffer_ + scanned_, end);
    if (found == end || *found == '\n') return found;
    zero_ = static_cast<size_t>(found - buffer_);
    return find_byte(found + 1, end, '\n');
}

inline bool LineSplitter::next(Fragment& fragment) {
    const size_t start = begin_;

    // Bytes already searched are not searched again, so that a long line
    // arriving a byte at a time costs no more than one arriving at once.
    const char* const found = find_line_feed();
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
        if (zero_ != none) zero_ -= start;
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
    // The line's first zero byte lies in the piece being handed out (never
    // on its CR or LF): it ends the line's text.
    if (text_ended_) {
        size = 0;
    } else if (zero_ != none) {
        size = zero_ - start;
        text_ended_ = true;
    }
    zero_ = none;
    fragment = Fragment{buffer_ + start, size, !in_line_, ends_line};
    in_line_ = !ends_line;
    if (ends_line) text_ended_ = false;
}

template <class Replies>
inline bool LineSplitter::take_plain_pieces(Replies& replies) {
    // A piece that starts afresh has not been searched yet, so neither a
    // zero byte nor a CR in an earlier read is known of it. A line that
    // was searched in part, or whose text a zero byte ended, is left to
    // next(), which searches no byte twice.
    if (scanned_ != begin_ || text_ended_) return true;
    const char* piece = buffer_ + begin_;
    const char* const end = buffer_ + end_;
    const char* found;  // where the search stopped: nothing before it is a line feed or zero byte
    const char* const first_piece = piece;
    bool goes_on = true;
    size_t room;
    char* text = in_line_ ? replies.continue_line(room) : replies.open_line(room);
    for (;;) {
        const char* const limit = static_cast<size_t>(end - piece) > room ? piece + room : end;
        found = copy_to_line_feed_or_zero(text, piece, limit);
        if (found == limit || *found == '\0') break;
        size_t size = static_cast<size_t>(found - piece);
        if (size > 0 && found[-1] == '\r') --size;
        const char* const line_text = piece;
        piece = ++found;
        if (!replies.close_line(line_text, size)) {
            goes_on = false;
            break;
        }
        text = replies.open_line(room);
    }
    // A line that fills the whole buffer goes out as next() would hand it
    // out: all of it but a final CR, which may yet belong to the line end.
    // An unfinished line, a reply that does not fit, a zero byte: next()
    // takes them from where the search stopped.
    // Until a line ends here, the line before goes on.
    if (piece != first_piece) in_line_ = false;
    if (goes_on && found == end && piece == buffer_ && end_ == capacity && !input_ended_) {
        const size_t size = buffer_[capacity - 1] == '\r' ? capacity - 1 : capacity;
        replies.leave_open(size);
        piece = buffer_ + size;
        in_line_ = true;
    }
    begin_ = static_cast<size_t>(piece - buffer_);
    scanned_ = static_cast<size_t>(found - buffer_);
    return goes_on;
}

}  // namespace echo_child
