// The program's behaviour run on streams in memory: the transcript does not
// depend on how the input is cut into reads, nothing is held back when the
// program asks for more input, what arrives together is answered in one
// write, and replies are completed where the search copied their text.

#include "echo_child.hpp"
#include "memory_streams.hpp"
#include "reply_contract.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

constexpr test::ExpectedReplies reply("\n");

// The program's run on streams, with buffers of its own, and after them
// bytes that it must leave alone.
int run(test::MemoryStreams& streams, unsigned argument_count = 1) {
    struct GuardedBuffers {
        echo_child::EchoBuffers buffers;
        char guard[64];
    };
    auto memory = std::make_unique<GuardedBuffers>();  // too large for a test's stack frame
    const std::string guard(sizeof memory->guard, '#');
    guard.copy(memory->guard, sizeof memory->guard);
    const int status = echo_child::run_echo_child(streams, memory->buffers, argument_count);
    EXPECT_EQ(std::string(memory->guard, sizeof memory->guard), guard) << "written past the buffers";
    return status;
}

struct SessionCase {
    const char* name;
    std::string input;
    std::string replies;  // everything after the announcement
};

const SessionCase session_cases[] = {
    {"stop word", "Exit\n", reply.echo("Exit") + reply.stopping()},
    {"stop word in other cases", "hello\nEXIT\nnever read\n", reply.echo("hello") + reply.echo("EXIT") + reply.stopping()},
    {"near misses", " Exit\nExit \nExit.\nExi\nExitt\nexit\n",
     reply.echo(" Exit") + reply.echo("Exit ") + reply.echo("Exit.") + reply.echo("Exi") + reply.echo("Exitt") + reply.echo("exit") + reply.stopping()},
    {"only A to Z fold", "\xc9xit\nexit\n", reply.echo("\xc9xit") + reply.echo("exit") + reply.stopping()},
    {"near misses by one letter either way", "exis\nexiu\n@xit\n[XIT\nzzzz\nexit\n",
     reply.echo("exis") + reply.echo("exiu") + reply.echo("@xit") + reply.echo("[XIT") + reply.echo("zzzz") + reply.echo("exit") + reply.stopping()},
    {"zero byte opens a line after another in the same read", "a\n\0b\nexit\n"s,
     reply.echo("a") + reply.echo("") + reply.echo("exit") + reply.stopping()},
    {"stop word with CR LF", "eXiT\r\n", reply.echo("eXiT") + reply.stopping()},
    {"stop word before a zero byte", "Exit\0more\n"s, reply.echo("Exit") + reply.stopping()},
    {"stop word at the end of input", "a\nExit", reply.echo("a") + reply.echo("Exit") + reply.stopping()},
    {"end of input", "a\n\nb", reply.echo("a") + reply.echo("") + reply.echo("b") + reply.stopping()},
    {"no input", "", reply.stopping()},
    {"percent signs stay text", "%s%d%n%%\n", reply.echo("%s%d%n%%") + reply.stopping()},
    {"long line never matches", std::string(200000, 'e') + "\nexit\n",
     reply.echo(std::string(200000, 'e')) + reply.echo("exit") + reply.stopping()},
    {"stop word before a zero byte in a long line", "exit"s + '\0' + std::string(200000, 'j') + "\nnot read\n",
     reply.echo("exit") + reply.stopping()},
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class SessionTest : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionTest, TranscriptIsTheSameForEveryReadSize) {
    const SessionCase& c = GetParam();
    for (const std::size_t read_size : {1, 2, 3, 5, 7, 64, 4096, 1 << 20}) {
        auto streams = std::make_unique<test::MemoryStreams>(c.input, std::vector<std::size_t>{read_size});
        const int status = run(*streams);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(streams->error, reply.error_line());
        EXPECT_EQ(streams->output, reply.announcement() + c.replies) << "read size " << read_size;
        EXPECT_EQ(test::contract_breach(*streams, status), "") << "read size " << read_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SessionTest, testing::ValuesIn(session_cases), test::CaseName());

constexpr std::size_t input_buffer = echo_child::LineSplitter::capacity;
constexpr std::size_t output_buffer = echo_child::output_capacity;

// Lines whose replies, all made from the first full input buffer, come to
// `size` bytes: lines of 14 bytes and one to make up the rest, then a line
// that goes on past that buffer, then the stop word.
SessionCase replies_of_one_read(const char* name, std::size_t size) {
    const std::string line(14, 'r');
    const std::size_t lines = (size - 64) / reply.echo(line).size();
    SessionCase c{name, "", ""};
    for (std::size_t i = 0; i < lines; ++i) {
        c.input += line + '\n';
        c.replies += reply.echo(line);
    }
    const std::string last(size - c.replies.size() - reply.echo("").size(), 's');
    const std::string next(input_buffer - c.input.size() - last.size(), 't');
    c.input += last + '\n' + next + "\nexit\n";
    c.replies += reply.echo(last) + reply.echo(next) + reply.echo("exit") + reply.stopping();
    return c;
}

// Where a line, a line end or a zero byte meets the end of a buffer.
const SessionCase boundary_cases[] = {
    {"zero byte in a line moved to the front", "a\nbc\0de\nf\0\nexit\n"s,
     reply.echo("a") + reply.echo("bc") + reply.echo("f") + reply.echo("exit") + reply.stopping()},
    {"line end at the input buffer's last byte", "a\n" + std::string(input_buffer - 3, 'x') + "\nexit\n",
     reply.echo("a") + reply.echo(std::string(input_buffer - 3, 'x')) + reply.echo("exit") + reply.stopping()},
    {"CR LF at the input buffer's last bytes", "a\n" + std::string(input_buffer - 4, 'x') + "\r\nexit\n",
     reply.echo("a") + reply.echo(std::string(input_buffer - 4, 'x')) + reply.echo("exit") + reply.stopping()},
    {"CR at the input buffer's last byte", "a\n" + std::string(input_buffer - 3, 'x') + "\r\nexit\n",
     reply.echo("a") + reply.echo(std::string(input_buffer - 3, 'x')) + reply.echo("exit") + reply.stopping()},
    {"zero byte at a full buffer's last byte", std::string(input_buffer - 1, 'x') + '\0' + "yy\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x')) + reply.echo("exit") + reply.stopping()},
    {"zero byte just after a full buffer", std::string(input_buffer, 'x') + '\0' + "yy\nexit\n",
     reply.echo(std::string(input_buffer, 'x')) + reply.echo("exit") + reply.stopping()},
    {"zero byte after a CR held back", std::string(input_buffer - 1, 'x') + "\r" + '\0' + "\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x') + "\r") + reply.echo("exit") + reply.stopping()},
    // Only a CR at a full buffer's end may belong to the line end: any
    // other byte there, those just below and above CR too, goes out with
    // the rest of the buffer.
    {"tab at a full buffer's last byte", std::string(input_buffer - 1, 'x') + "\tyy\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x') + "\tyy") + reply.echo("exit") + reply.stopping()},
    {"0x01 at a full buffer's last byte", std::string(input_buffer - 1, 'x') + "\x01yy\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x') + "\x01yy") + reply.echo("exit") + reply.stopping()},
    {"0x0C at a full buffer's last byte", std::string(input_buffer - 1, 'x') + "\x0cyy\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x') + "\x0cyy") + reply.echo("exit") + reply.stopping()},
    {"0x0E at a full buffer's last byte", std::string(input_buffer - 1, 'x') + "\x0eyy\nexit\n",
     reply.echo(std::string(input_buffer - 1, 'x') + "\x0eyy") + reply.echo("exit") + reply.stopping()},
    {"unended last line of exactly a buffer", std::string(input_buffer, 'u'), reply.echo(std::string(input_buffer, 'u')) + reply.stopping()},
    {"unended last line of two buffers", std::string(2 * input_buffer, 'u'),
     reply.echo(std::string(2 * input_buffer, 'u')) + reply.stopping()},
    {"zero bytes in two pieces of a long line", "ab"s + '\0' + std::string(input_buffer, 'z') + '\0' + "cd\nexit\n",
     reply.echo("ab") + reply.echo("exit") + reply.stopping()},
    {"first zero byte in a long line's second piece", std::string(input_buffer + 5, 'z') + '\0' + std::string(input_buffer, 'y') + '\0' + "\nexit\n",
     reply.echo(std::string(input_buffer + 5, 'z')) + reply.echo("exit") + reply.stopping()},
    replies_of_one_read("replies end a byte before the output buffer's end", output_buffer - 1),
    replies_of_one_read("replies end at the output buffer's end", output_buffer),
    replies_of_one_read("a line end past the output buffer's end", output_buffer + 1),
    replies_of_one_read("closing bracket past the output buffer's end", output_buffer + 2),
};

INSTANTIATE_TEST_SUITE_P(Boundaries, SessionTest, testing::ValuesIn(boundary_cases), test::CaseName());

// The output as the piece-by-piece echo writes it: each reply put in four
// pieces ("Child echoing [", the text, "]", the line end) into the output
// buffer, which is written when a piece does not fit and before each read.
// For lines that never fill the input buffer; the sizes of the writes.
std::vector<std::size_t> piece_by_piece_writes(const std::string& input, std::size_t read_size) {
    std::vector<std::size_t> writes;
    std::size_t used = 0;
    const auto put = [&](std::size_t size) {
        if (size > output_buffer - used) {
            writes.push_back(used);
            used = 0;
        }
        used += size;
    };
    const auto flush = [&] {
        if (used != 0) writes.push_back(used);
        used = 0;
    };
    put(reply.announcement().size());
    std::size_t read_end = 0;
    std::size_t line_start = 0;
    for (flush(); read_end < input.size(); flush()) {
        read_end = std::min(input.size(), read_end + read_size);
        for (std::size_t line_feed; (line_feed = input.find('\n', line_start)) < read_end; line_start = line_feed + 1) {
            const bool cr = line_feed > line_start && input[line_feed - 1] == '\r';
            put(reply.echo("").size() - 2);
            put(line_feed - line_start - (cr ? 1 : 0));
            put(1);
            put(1);
        }
    }
    put(reply.stopping().size() - 1);
    put(1);
    flush();
    return writes;
}

// Replies written straight into the output buffer leave in the same writes
// as the piece-by-piece echo's, wherever the buffer fills: lines of many
// lengths, long and short, whose replies come to several buffers.
TEST(Session, WritesAreCutAsThePieceByPieceEchoCutsThem) {
    std::string input;
    std::string replies;
    for (std::size_t i = 0; replies.size() < 5 * output_buffer; ++i) {
        const std::size_t length = i % 97 == 0 ? 20000 : (i * 37) % 700;
        const std::string text(length, static_cast<char>('a' + i % 26));
        input += text + (i % 3 == 0 ? "\r\n" : "\n");
        replies += reply.echo(text);
    }
    for (const std::size_t read_size : {40000, 4096, 1000, 7}) {
        auto streams = std::make_unique<test::MemoryStreams>(input, std::vector<std::size_t>{read_size});
        const int status = run(*streams);
        ASSERT_EQ(streams->output, reply.announcement() + replies + reply.stopping()) << "read size " << read_size;
        std::vector<std::size_t> writes;
        for (const test::MemoryStreams::Write& write : streams->writes) {
            if (write.stream == echo_child::OutputStream::output) writes.push_back(write.bytes.size());
        }
        EXPECT_EQ(writes, piece_by_piece_writes(input, read_size)) << "read size " << read_size;
        EXPECT_EQ(test::contract_breach(*streams, status), "") << "read size " << read_size;
    }
}

// The session's output buffer, counting the replies completed in place:
// LineEchoes ends each with one filled_to, where puts assemble the others.
class InPlaceCount : public echo_child::OutputBuffer<test::MemoryStreams, output_buffer> {
public:
    using OutputBuffer::OutputBuffer;
    void filled_to(char* end) {
        ++completed;
        OutputBuffer::filled_to(end);
    }
    std::size_t completed = 0;
};

// A line that starts a read's search, with room for its reply, has its
// text copied by that search and its reply completed there; none of them
// goes the way of puts, the same bytes at twice the cost.
TEST(LineEchoes, RepliesAreCompletedWhereTheSearchCopiedTheirText) {
    const struct {
        const char* name;
        std::string input;
        std::vector<std::size_t> read_sizes;
        std::vector<std::string> lines;
    } cases[] = {
        {"lines in one read", "a\nbb\n\nccc\n", {100}, {"a", "bb", "", "ccc"}},
        {"CR LF and a lone CR", "a\r\nb\rc\n", {100}, {"a", "b\rc"}},
        {"a zero byte ends the text", "ab\0cd\nef\n"s, {100}, {"ab", "ef"}},
        {"a line per read", "one\ntwo\r\n", {4, 5}, {"one", "two"}},
    };
    for (const auto& c : cases) {
        auto buffers = std::make_unique<echo_child::EchoBuffers>();  // too large for a test's stack frame
        test::MemoryStreams streams(c.input, c.read_sizes);
        InPlaceCount output(streams, echo_child::OutputStream::output, buffers->output);
        echo_child::LineSplitter input(buffers->input);
        echo_child::LineEchoes<InPlaceCount> echoes(output, streams.newline());
        for (bool ended = false; !ended;) {
            const echo_child::ReadResult read = streams.read_input(input.space(), input.space_size());
            ended = read.status != echo_child::ReadResult::data;
            if (ended) {
                input.end_of_input();
            } else {
                input.filled(read.size);
            }
            EXPECT_TRUE(input.hand_out(echoes)) << c.name;
            output.flush();
        }
        std::string replies;
        for (const std::string& line : c.lines) replies += reply.echo(line);
        EXPECT_EQ(streams.output, replies) << c.name;
        EXPECT_EQ(output.completed, c.lines.size()) << c.name;
    }
}

TEST(Session, NothingIsHeldBackWhenItReadsAgain) {
    // One line per read, as a parent in lockstep sends them.
    test::MemoryStreams streams("one\ntwo\r\nthr", {4, 5, 3});
    run(streams);
    const std::string replies = reply.announcement() + reply.echo("one") + reply.echo("two");
    const std::vector<std::size_t> expected = {
        reply.announcement().size(),
        reply.announcement().size() + reply.echo("one").size(),
        replies.size(),
        replies.size(),  // the read that finds the end
    };
    EXPECT_EQ(streams.output_size_at_each_read(), expected);
    EXPECT_EQ(streams.output.substr(0, replies.size()), replies);
}

// The stop word's test alone, on every near miss: each letter one below
// and one above its counterpart, in either case, and the bytes around the
// letters A to Z where case folding begins and ends.
TEST(StopWord, MatchesExitInAnyCaseOnly) {
    const struct {
        std::string text;
        bool stops;
    } cases[] = {
        {"exit", true}, {"EXIT", true}, {"ExIt", true}, {"eXiT", true},
        {"dxit", false}, {"fxit", false}, {"ewit", false}, {"eyit", false}, {"exht", false}, {"exjt", false},
        {"exis", false}, {"exiu", false}, {"DXIT", false}, {"FXIT", false}, {"EXIS", false}, {"EXIU", false},
        {"zzzz", false}, {"aaaa", false}, {"@xit", false}, {"[xit", false}, {"`xit", false}, {"{xit", false},
        {"exi", false}, {"exitt", false}, {"", false}, {"\xc5xit", false}, {"e\0it"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(echo_child::is_stop_word(c.text.data(), c.text.size()), c.stops) << '"' << c.text << '"';
    }
}

// Replies past the output buffer's room go out in more than one write:
// 8,192 empty lines in one read, 17 bytes of reply each, in two.
TEST(Session, RepliesBeyondTheOutputBufferTakeMoreThanOneWrite) {
    std::string input;
    for (int i = 0; i < 8192; ++i) input += '\n';
    test::MemoryStreams streams(input + "exit\n", {input.size() + 5});
    EXPECT_EQ(run(streams), 0);
    std::size_t output_writes = 0;
    for (const auto& write : streams.writes) {
        if (write.stream == echo_child::OutputStream::output && write.reads_before == 1) ++output_writes;
    }
    EXPECT_EQ(output_writes, 2u);
    std::string replies;
    for (int i = 0; i < 8192; ++i) replies += reply.echo("");
    EXPECT_EQ(streams.output, reply.announcement() + replies + reply.echo("exit") + reply.stopping());
}

TEST(Session, InputAfterTheStopLineIsNotRead) {
    test::MemoryStreams streams("exit\nmore\n", {5});
    run(streams);
    EXPECT_EQ(streams.bytes_read(), 5u);
}

// What arrived before the failure is echoed, an unfinished line too, even a
// long one already partly passed on; but it is not taken for the stop word.
TEST(Session, FailedInputEndsWithStatusOneAfterEchoingWhatCame) {
    const struct {
        std::string input;
        std::string replies;
    } cases[] = {
        {"", ""},
        {"a\nb\npartial", reply.echo("a") + reply.echo("b") + reply.echo("partial")},
        {"a\nexit", reply.echo("a") + reply.echo("exit")},
        {std::string(100000, 'p'), reply.echo(std::string(100000, 'p'))},
    };
    for (const auto& c : cases) {
        test::MemoryStreams streams(c.input, {4096}, true);
        const int status = run(streams);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(streams.output, reply.announcement() + c.replies);
        EXPECT_EQ(test::contract_breach(streams, status), "");
    }
}

TEST(Session, ReportsTheArgumentCount) {
    for (const unsigned count : {0u, 1u, 4u, 4294967295u}) {
        test::MemoryStreams streams("exit\n", {5});
        run(streams, count);
        EXPECT_EQ(streams.output.substr(0, reply.announcement(count).size()), reply.announcement(count));
    }
}

}  // namespace
