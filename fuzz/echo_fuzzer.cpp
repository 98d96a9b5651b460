// Feeds arbitrary bytes, in reads of arbitrary sizes, through the program's
// behaviour and checks the transcript against a plain model of the line
// rules written here on its own: lines end at LF, a CR just before the LF
// goes with it, a line's text ends at its first zero byte, "exit" in any case
// of A to Z stops, the end of input ends a last line and then the run.
//
// Input layout: byte 0 holds flags (bit 0: the input fails instead of
// ending), bytes 1 to 8 the read sizes to cycle through, the rest is the
// input, where the three bytes FE v n stand for 512 * (n + 1) bytes of value
// v, so that short inputs can make lines longer than the program's buffers.

#include "echo_child.hpp"
#include "expected_replies.hpp"
#include "memory_streams.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr test::ExpectedReplies reply("\n");

std::string expand(const std::uint8_t* data, std::size_t size) {
    std::string input;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFE && i + 2 < size) {
            input.append(512 * (std::size_t{data[i + 2]} + 1), static_cast<char>(data[i + 1]));
            i += 2;
        } else {
            input += static_cast<char>(data[i]);
        }
    }
    return input;
}

bool folds_to_exit(const std::string& text) {
    if (text.size() != 4) return false;
    std::string folded;
    for (char c : text) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return folded == "exit";
}

struct Transcript {
    std::string output;
    int status;
};

Transcript model(const std::string& input, bool input_fails) {
    Transcript t{reply.announcement(), 0};
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t line_feed = input.find('\n', start);
        const bool complete = line_feed != std::string::npos;
        std::string line = input.substr(start, complete ? line_feed - start : std::string::npos);
        if (complete && !line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = line.substr(0, line.find('\0'));
        t.output += reply.echo(text);
        if (!complete) break;
        if (folds_to_exit(text)) {
            t.output += reply.stopping();
            return t;
        }
        start = line_feed + 1;
    }
    // The end of input stops the run; a failed input ends it with status 1.
    if (input_fails) {
        t.status = 1;
    } else {
        t.output += reply.stopping();
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const bool input_fails = (data[0] & 1) != 0;
    std::vector<std::size_t> read_sizes;
    for (std::size_t i = 1; i < 9; ++i) read_sizes.push_back(data[i] == 0xFF ? 1u << 20 : data[i] + 1u);
    const std::string input = expand(data + 9, size - 9);

    auto streams = std::make_unique<test::MemoryStreams>(input, read_sizes, input_fails);
    const int status = echo_child::run_echo_child(*streams, 1);
    const Transcript expected = model(input, input_fails);
    if (status != expected.status || streams->output != expected.output || streams->error != reply.error_line()) {
        std::abort();
    }
    return 0;
}
