#pragma once

#include "line_splitter.hpp"
#include "output_buffer.hpp"
#include "stop_word.hpp"
#include "stream_types.hpp"

#include <stddef.h>
#include <string.h>

namespace echo_child {

// Replies collect in this much before they are written: room for a whole
// piece of a line however long it is.
constexpr size_t output_capacity = 128 * 1024;
static_assert(output_capacity >= LineSplitter::capacity, "a piece of a line goes into the output buffer whole");

// The input and output buffers: together far more than a small stack holds,
// so the program keeps them in static storage.
struct EchoBuffers {
    char input[LineSplitter::capacity];
    char output[output_capacity];
};

// The echo of a line: "Child echoing [", the text, "]" and the line end,
// put piece by piece as the splitter hands the line out. A line's first
// piece decides whether it is the stop word: a first piece that does not
// end its line holds a whole buffer, far longer than the stop word, or all
// of the line's text.
//
// A piece whose text the splitter copied into place (see text_place) has
// its echo completed there: the same bytes in the same place as its puts
// would give, none of which would have flushed the buffer.
template <class Output>
class LineEchoes {
public:
    // newline is the output's line end: "\n", or "\r\n" on Windows.
    LineEchoes(Output& output, Text newline) : output_(output), closing_size_(sizeof echo_closing - 1 + newline.size()) {
        // memcpy, once per run: GCC 12 on 32-bit targets takes copy_bytes's
        // 16-byte path, which a line end never reaches, for a write past
        // closing_ (-Warray-bounds).
        memcpy(closing_, echo_closing, sizeof echo_closing - 1);
        memcpy(closing_ + sizeof echo_closing - 1, newline.data(), newline.size());
    }

    // Where the text of the next piece goes in the output buffer, after the
    // opening where it starts a line, and room for as many bytes of text as
    // leave room for the closing with its slack; nullptr where not even
    // that fits.
    char* text_place(size_t& room, bool starts_line) {
        char* const reply = output_.space();
        const size_t space = output_.space_size();
        const size_t frame = starts_line ? sizeof echo_opening + sizeof closing_ : sizeof closing_;
        if (space < frame) return nullptr;
        room = space - frame;
        if (!starts_line) return reply;
        memcpy(reply, echo_opening, sizeof echo_opening);
        return reply + opening_size;
    }

    // Echoes the piece, completing its reply where its text was copied into
    // place. False once the stop word's line has been echoed.
    bool operator()(LineSplitter::Piece piece) {
        const bool line_is_stop_word = piece.starts_line ? is_stop_word(piece.text, piece.size) : line_is_stop_word_;
        if (piece.in_place != nullptr) {
            char* reply_end = piece.in_place + piece.size;
            if (piece.ends_line) {
                memcpy(reply_end, closing_, sizeof closing_);
                reply_end += closing_size_;
            }
            output_.filled_to(reply_end);
        } else {
            put_echo(piece);
        }
        if (piece.ends_line) return !line_is_stop_word;
        line_is_stop_word_ = line_is_stop_word;
        return true;
    }

private:
    // The piece's echo in puts: the same bytes as in place, and where they
    // do not fit, the same writes as ever.
    void put_echo(LineSplitter::Piece piece) {
        if (piece.starts_line) output_.put(echo_opening);
        output_.put(piece.text, piece.size);
        if (piece.ends_line) output_.put_line(echo_closing);
    }

    static constexpr char echo_opening[] = "Child echoing [";
    static constexpr size_t opening_size = sizeof echo_opening - 1;
    static constexpr char echo_closing[] = "]";

    Output& output_;
    char closing_[4] = {};  // "]" and a line end of one or two bytes, then slack
    const size_t closing_size_;
    bool line_is_stop_word_ = false;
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
    LineEchoes<OutputBuffer<Streams, output_capacity>> echoes(output, streams.newline());
    bool input_ended = false;
    bool input_failed = false;
    // Each turn echoes what the input so far has made due, then reads on:
    // until the stop word's line, or the end of input once all is out.
    while (input.hand_out(echoes) && !input_ended) {
        // Every reply leaves the process before it can wait for input.
        output.flush();
        const ReadResult read = streams.read_input(input.space(), input.space_size());
        if (read.status == ReadResult::data) {
            input.filled(read.size);
        } else {
            input_ended = true;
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
