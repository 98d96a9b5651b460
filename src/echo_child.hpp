#pragma once

#include "line_splitter.hpp"
#include "output_buffer.hpp"
#include "stream_types.hpp"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace echo_child {

// The stop word, with case folded for the letters A to Z only.
inline bool is_stop_word(const char* text, size_t size) {
    constexpr char stop_word[] = "exit";
    if (size != sizeof stop_word - 1) return false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        const char folded = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (folded != stop_word[i]) return false;
    }
    return true;
}

// Replies collect in this much before they are written: room for a whole
// piece of a line however long it is.
constexpr size_t output_capacity = 128 * 1024;
static_assert(output_capacity >= LineSplitter::capacity, "a piece of a line goes into the output buffer whole");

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

// The input and output buffers: together far more than a small stack holds,
// so the program keeps them in static storage.
struct EchoBuffers {
    char input[LineSplitter::capacity];
    char output[output_capacity];
};

// The whole behaviour of the program: announce, echo every line until the
// stop word or the end of input, stop. Returns the exit status.
//
// Streams provides read_input, write_all and newline (see SystemStreams);
// tests give it streams in memory.
template <class Streams>
int run_echo_child(Streams& streams, EchoBuffers& buffers, unsigned argument_count) {
    char error_buffer[32];
    OutputBuffer<Streams, sizeof error_buffer> error(streams, OutputStream::error, error_buffer);
    error.put_line("stderr output");
    error.flush();

    OutputBuffer<Streams, output_capacity> output(streams, OutputStream::output, buffers.output);
    output.put("argc=");
    output.put_decimal(argument_count);
    output.put_line();
    output.put_line("Exit to exit");

    LineSplitter input(buffers.input);
    const EchoClosing closing(streams.newline());
    bool line_is_stop_word = false;
    bool input_failed = false;
    for (;;) {
        // Most lines are plain: they are echoed in one batch, straight from
        // the input buffer. The others come piece by piece.
        if (closing.fits) {
            InPlaceEchoes<OutputBuffer<Streams, output_capacity>> echoes(output, closing);
            if (!input.take_plain_pieces(echoes)) break;
        }
        Fragment piece;
        if (input.next(piece)) {
            // A line's first piece decides whether it is the stop word: a
            // first piece that does not end its line holds a whole buffer,
            // far longer than the stop word, or all of the line's text. (A
            // line whose first piece was echoed in place is not the stop
            // word, and the flag is still false from the line before.)
            if (piece.starts_line) {
                output.put(echo_opening);
                line_is_stop_word = is_stop_word(piece.text, piece.size);
            }
            output.put(piece.text, piece.size);
            if (!piece.ends_line) continue;
            output.put_line(echo_closing);
            if (line_is_stop_word) break;
            continue;
        }
        if (input.finished()) break;

        // Every reply leaves the process before it can wait for input.
        output.flush();
        const ReadResult read = streams.read_input(input.space(), input.space_size());
        if (read.status == ReadResult::data) {
            input.filled(read.size);
        } else {
            input_failed = read.status == ReadResult::failure;
            input.end_of_input();
        }
    }

    // A failed input still has what arrived of its last line echoed, but it
    // is no stop: no stop message, and a status that says so.
    if (input_failed) {
        output.flush();
        return 1;
    }

    output.put_line("Child stopping");
    output.flush();
    return 0;
}

}  // namespace echo_child
