#pragma once

#include "bytes.hpp"

#include <stddef.h>
#include <string.h>

namespace echo_child {

// Cuts a byte stream into lines. A line feed ends a line; a CR directly
// before it belongs to the line end, even when the two arrive in different
// reads; any other CR is an ordinary byte. A line's text ends at its first
// zero byte. The input's end ends a last line that has no line feed.
//
// The caller reads into space(), reports the count with filled() or the end
// with end_of_input(), then calls hand_out(), which hands out every piece of
// a line that the bytes so far make. A line that fits the buffer comes as
// one piece. A longer line comes as several, one each time it fills the
// buffer, so that memory stays the same however long lines are.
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
    void filled(size_t count) { end_ += count; }
    void end_of_input() { input_ended_ = true; }

    // A piece of a line, its text without the line end and without
    // anything from the line's first zero byte on.
    struct Piece {
        const char* text;
        size_t size;
        bool starts_line;
        bool ends_line;
        char* in_place;  // see hand_out
    };

    // Hands each piece that is due, in order, to take(Piece). Due
    // are the complete lines, after the input's end the last line, and a
    // line that fills the whole buffer: all of it but a final CR, which may
    // yet belong to the line end. take returns false to stop; hand_out then
    // returns false at once, and the splitter is done.
    //
    // Most pieces are copied to where their replies go by the search that
    // finds their end: before it searches a piece from its first byte,
    // hand_out asks take.text_place(room, starts_line) for a place (nullptr
    // for none) and its room, and copies up to room bytes of the piece
    // there, which may put anything in the rest of the room. in_place is
    // that place where it holds the piece's whole text, else nullptr.
    template <class Take>
    bool hand_out(Take& take);

private:
    static const char* line_end(const char* line, const char* line_feed);

    // The buffer holds bytes of lines not yet handed out, the current one
    // first: from its start, or from where its last piece ended.
    size_t end_ = 0;      // one past the last byte read
    size_t scanned_ = 0;  // no line feed from the buffer's start up to here
    // Where the current line's text ends, once the search has passed its
    // first zero byte: there, or at the buffer's start when an earlier piece
    // held it. Until then none, and the search for the line feed looks for
    // a zero byte too.
    static constexpr size_t none = static_cast<size_t>(-1);
    size_t text_end_ = none;
    bool in_line_ = false;  // a piece of the current line is out already
    bool input_ended_ = false;
    char* const buffer_;
};

// Where the text of the line from line to its line feed ends: a CR right
// before the line feed belongs to the line end.
inline const char* LineSplitter::line_end(const char* line, const char* line_feed) {
    return line_feed != line && line_feed[-1] == '\r' ? line_feed - 1 : line_feed;
}

template <class Take>
inline bool LineSplitter::hand_out(Take& take) {
    // The state in locals, written back once at the end: take writes
    // bytes, which the compiler must otherwise assume may change it.
    const char* const end = buffer_ + end_;
    const char* line = buffer_;
    const char* text_end = text_end_ == none ? nullptr : buffer_ + text_end_;
    bool in_line = in_line_;
    // Where the current piece is being copied to, for take, and how many of
    // its bytes are there.
    char* place = nullptr;
    size_t copied = 0;

    // Bytes already searched are not searched again, so that a long line
    // arriving a byte at a time costs no more than one arriving at once.
    for (const char* searched = buffer_ + scanned_;;) {
        // A piece searched from its first byte, as most are, is copied on
        // the way. Lines that end within the room go out at once; anything
        // else is taken up below from where the search stopped.
        if (searched == line && text_end == nullptr) {
            for (;;) {
                size_t room = 0;
                const bool starts_line = !in_line;
                place = take.text_place(room, starts_line);
                if (place == nullptr) break;
                const char* const copy_end = static_cast<size_t>(end - line) > room ? line + room : end;
                const char* const found = copy_to_line_feed_or_zero(place, line, copy_end);
                if (found == copy_end || *found == '\0') {
                    copied = static_cast<size_t>(found - line);
                    searched = found;
                    break;
                }
                const size_t size = static_cast<size_t>(line_end(line, found) - line);
                const bool ends_line = true;
                if (!take(Piece{line, size, starts_line, ends_line, place})) return false;
                in_line = false;
                line = searched = found + 1;
            }
        }

        // Each turn from here searches on to the next line feed and hands
        // out the piece that is then due, if any.
        const char* const found = text_end != nullptr ? find_byte(searched, end, '\n')
                                                      : find_line_feed_or_zero(searched, end);
        if (found != end && *found == '\0') {
            text_end = found;
            searched = found + 1;
            continue;
        }
        const char* piece_end = found;
        bool ends_line = true;
        if (found != end) {
            piece_end = line_end(line, found);
            searched = found + 1;
        } else if (input_ended_) {
            if (line == end && !in_line) break;
            searched = end;
        } else if (line == buffer_ && end_ == capacity) {
            // The line fills the whole buffer: out with all of it but a
            // final CR, which may yet belong to the line end.
            if (end[-1] == '\r') --piece_end;
            ends_line = false;
            searched = end;
        } else {
            break;
        }
        const size_t size = static_cast<size_t>((text_end != nullptr ? text_end : piece_end) - line);
        const bool starts_line = !in_line;
        in_line = !ends_line;
        if (!take(Piece{line, size, starts_line, ends_line, size <= copied ? place : nullptr})) return false;
        place = nullptr;
        if (ends_line) {
            line = searched;
            text_end = nullptr;
        } else {
            // What follows of the line has no text once a zero byte ended it.
            line = piece_end;
            if (text_end != nullptr) text_end = line;
        }
    }

    // An unfinished line waits at the front of the buffer for more input;
    // the next bytes go after it, and the search goes on with them.
    const size_t moved = static_cast<size_t>(line - buffer_);
    if (moved != 0) {
        memmove(buffer_, line, static_cast<size_t>(end - line));
        end_ -= moved;
        if (text_end != nullptr) text_end -= moved;
    }
    scanned_ = end_;
    text_end_ = text_end == nullptr ? none : static_cast<size_t>(text_end - buffer_);
    in_line_ = in_line;
    return true;
}

}  // namespace echo_child
