#pragma once

#include "stop_word.hpp"
#include "stream_types.hpp"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace echo_child {

// The frame around a line's echo: "Child echoing [", the text, "]" and the
// line end.
constexpr char echo_opening[] = "Child echoing [";
constexpr char echo_closing[] = "]";

// "]" and the line end as one piece of fixed size, copied at once: its size
// bytes, then slack. A line end too long for the piece ("\n" and "\r\n"
// fit) leaves every line to the piece-by-piece echo.
struct EchoClosing {
    explicit EchoClosing(Text newline)
        : size(sizeof echo_closing - 1 + newline.size()), fits(size <= sizeof bytes) {
        char piece[sizeof bytes] = {};
        if (!fits) return;
        memcpy(piece, echo_closing, sizeof echo_closing - 1);
        memcpy(piece + sizeof echo_closing - 1, newline.data(), newline.size());
        memcpy(&bytes, piece, sizeof bytes);
    }

    uint32_t bytes = 0;  // in memory order
    const size_t size;
    const bool fits;
};

// Writes echoes of plain pieces straight into the output buffer, for
// LineSplitter::take_plain_pieces: the opening where a piece starts a line,
// the splitter's copy of the text, the closing where it ends one. The frame
// goes in pieces of fixed size, each copied at once, with slack after its
// bytes that what follows overwrites. A piece whose reply does not fit with
// the slack gets no room here and is echoed as any other, so that the
// output leaves in the same writes.
template <class Output>
class InPlaceEchoes {
public:
    // For a closing that fits.
    InPlaceEchoes(Output& output, EchoClosing closing)
        : batch_(output), closing_(closing.bytes), closing_size_(closing.size) {}

    // Where the text of a piece that starts a line goes, after its
    // opening, with room for its bytes.
    char* open_line(size_t& room) {
        opened_ = true;
        text_ = batch_.next();
        room = 0;
        if (batch_.room() < sizeof echo_opening + sizeof closing_) return text_;
        room = batch_.room() - sizeof echo_opening - sizeof closing_;
        memcpy(text_, echo_opening, sizeof echo_opening);
        text_ += sizeof echo_opening - 1;
        return text_;
    }

    // Where the text of a piece that goes on with a line goes.
    char* continue_line(size_t& room) {
        opened_ = false;
        text_ = batch_.next();
        room = batch_.room() < sizeof closing_ ? 0 : batch_.room() - sizeof closing_;
        return text_;
    }

    // The piece's text of size bytes is in place (it came from text): the
    // echo closes. False after the stop word.
    bool close_line(const char* text, size_t size) {
        memcpy(text_ + size, &closing_, sizeof closing_);
        batch_.advance(static_cast<size_t>(text_ + size - batch_.next()) + closing_size_);
        return !(is_stop_word(text, size) && opened_);
    }

    // The piece's text of size bytes is in place, and its line goes on.
    void leave_open(size_t size) { batch_.advance(static_cast<size_t>(text_ + size - batch_.next())); }

private:
    typename Output::Batch batch_;
    const uint32_t closing_;
    const size_t closing_size_;
    char* text_ = nullptr;  // where the current piece's text goes
    bool opened_ = false;   // whether it starts a line
};

}  // namespace echo_child
