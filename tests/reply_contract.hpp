#pragma once

// What echo_child must write, and by when, for an input that comes in reads
// of any size; and the check of a run on MemoryStreams against it.
//
// The model of the replies is written here on its own, not from the
// program's code: lines end at LF, a CR just before the LF goes with it, a
// line's text ends at its first zero byte, "exit" in any case of A to Z
// stops, the end of input ends a last line and then the run, which a failed
// input ends with status 1 and no stop message.
//
// What it says about time: when the program reads, everything the input so
// far has made due has been written. Due are the replies to its complete
// lines and, of an unfinished line, every piece that filled the 64 KiB input
// buffer, all of it but a CR at its end, which may yet belong to the line end.

#include "echo_child.hpp"
#include "expected_replies.hpp"
#include "memory_streams.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace test {

struct ModelRun {
    struct Due {
        std::size_t input;    // once this much input has been read,
        std::size_t written;  // this much output has been written
    };
    std::string output;
    int status;
    std::vector<Due> due;        // in the order of the input
    std::size_t stop_line_end;  // no input after this is read; npos when no line stops
};

inline bool folds_to_exit(const std::string& text) {
    if (text.size() != 4) return false;
    std::string folded;
    for (char c : text) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return folded == "exit";
}

inline ModelRun model_run(const std::string& input, bool input_fails) {
    constexpr ExpectedReplies reply("\n");
    constexpr std::size_t buffer = echo_child::LineSplitter::capacity;
    const std::size_t echo_opening = reply.echo("").find('[') + 1;  // where an echo's text begins

    ModelRun run{reply.announcement(), 0, {}, std::string::npos};
    run.due.push_back({0, run.output.size()});
    std::size_t start = 0;
    while (start < input.size()) {
        const std::size_t line_feed = input.find('\n', start);
        const bool complete = line_feed != std::string::npos;
        std::string line = input.substr(start, complete ? line_feed - start : std::string::npos);
        if (complete && !line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = line.substr(0, line.find('\0'));

        // While the line is unfinished, each buffer full of it is echoed.
        const std::size_t unfinished = complete ? line_feed - start : input.size() - start;
        std::size_t echoed = 0;
        while (unfinished - echoed >= buffer) {
            const std::size_t filled = start + echoed + buffer;
            echoed += input[filled - 1] == '\r' ? buffer - 1 : buffer;
            run.due.push_back({filled, run.output.size() + echo_opening + std::min(echoed, text.size())});
        }

        run.output += reply.echo(text);
        if (!complete) break;
        start = line_feed + 1;
        run.due.push_back({start, run.output.size()});
        if (folds_to_exit(text)) {
            run.output += reply.stopping();
            run.stop_line_end = start;
            return run;
        }
    }
    if (input_fails) {
        run.status = 1;
    } else {
        run.output += reply.stopping();
    }
    return run;
}

// How a run on streams breaks the contract, or "" if it keeps it: the status
// and the transcript are the model's; "stderr output" goes out in one write,
// the first of all; at every read, all that was due has been written, and
// no input past the stop line or the end is asked for; and output is never
// written in two writes that would have fit the output buffer together,
// so the replies of lines that arrive together go out in one write.
inline std::string contract_breach(const MemoryStreams& streams, int status) {
    constexpr ExpectedReplies reply("\n");
    const ModelRun model = model_run(streams.input(), streams.fails_at_end());
    if (status != model.status) return "exit status " + std::to_string(status);

    const std::vector<MemoryStreams::Write>& writes = streams.writes;
    if (writes.empty() || writes[0].stream != echo_child::OutputStream::error ||
        writes[0].bytes != reply.error_line()) {
        return "the first write is not \"stderr output\" whole";
    }
    for (std::size_t w = 1; w < writes.size(); ++w) {
        const MemoryStreams::Write& write = writes[w];
        if (write.stream == echo_child::OutputStream::error) return "a second write to standard error";
        if (write.bytes.empty()) return "an empty write after read " + std::to_string(write.reads_before);
        if (w + 1 < writes.size() && writes[w + 1].reads_before == write.reads_before &&
            write.bytes.size() + writes[w + 1].bytes.size() <= echo_child::output_capacity) {
            return "two writes after read " + std::to_string(write.reads_before) + " that would have fit in one";
        }
    }

    if (streams.output != model.output) {
        const std::size_t common = static_cast<std::size_t>(
            std::mismatch(streams.output.begin(), streams.output.end(), model.output.begin(), model.output.end())
                .first -
            streams.output.begin());
        return "standard output differs from the model's from byte " + std::to_string(common);
    }

    const std::vector<std::size_t> written_at = streams.output_size_at_each_read();
    std::size_t due = 0;
    for (std::size_t read = 0; read < streams.read_offsets.size(); ++read) {
        const std::size_t offset = streams.read_offsets[read];
        const std::string where = "read " + std::to_string(read) + ", at input byte " + std::to_string(offset);
        if (offset >= model.stop_line_end) return where + ": past the stop line";
        if (read > 0 && streams.read_offsets[read - 1] == streams.input().size()) return where + ": after the end";
        const std::size_t written = written_at[read];
        while (due + 1 < model.due.size() && model.due[due + 1].input <= offset) ++due;
        if (written != model.due[due].written) {
            return where + ": " + std::to_string(written) + " bytes of output written, " +
                   std::to_string(model.due[due].written) + " due";
        }
    }
    return "";
}

}  // namespace test
