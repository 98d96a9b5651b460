#pragma once

#include "line_splitter.hpp"
#include "output_buffer.hpp"
#include "stop_word.hpp"
#include "stream_types.hpp"

#include <stddef.h>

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
// written piece by piece as the splitter hands the line out. A line's first
// piece decides whether it is the stop word: a first piece that does not
// end its line holds a whole buffer, far longer than the stop word, or all
// of the line's text.
template <class Output>
class LineEchoes {
public:
    explicit LineEchoes(Output& output) : output_(output) {}

    // False once the stop word's line has been echoed.
    bool operator()(const char* text, size_t size, bool starts_line, bool ends_line) {
        if (starts_line) {
            output_.put("Child echoing [");
            line_is_stop_word_ = is_stop_word(text, size);
        }
        output_.put(text, size);
        if (!ends_line) return true;
        output_.put_line("]");
        return !line_is_stop_word_;
    }

private:
    Output& output_;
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
    LineEchoes<OutputBuffer<Streams, output_capacity>> echoes(output);
    bool input_ended = false;
    bool input_failed = false;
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
