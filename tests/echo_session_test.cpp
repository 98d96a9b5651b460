// The program's behaviour run on streams in memory: the transcript does not
// depend on how the input is cut into reads, and nothing is held back when
// the program asks for more input.

#include "echo_child.hpp"
#include "memory_streams.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

const std::string announcement = "argc=1\nExit to exit\n";
std::string echo(const std::string& text) { return "Child echoing [" + text + "]\n"; }
const std::string stopping = "Child stopping\n";

struct SessionCase {
    const char* name;
    std::string input;
    std::string replies;  // everything after the announcement
};

const SessionCase session_cases[] = {
    {"stop word", "Exit\n", echo("Exit") + stopping},
    {"stop word in other cases", "hello\nEXIT\nnever read\n", echo("hello") + echo("EXIT") + stopping},
    {"near misses", " Exit\nExit \nExit.\nExi\nExitt\nexit\n",
     echo(" Exit") + echo("Exit ") + echo("Exit.") + echo("Exi") + echo("Exitt") + echo("exit") + stopping},
    {"only A to Z fold", "\xc9xit\nexit\n", echo("\xc9xit") + echo("exit") + stopping},
    {"stop word with CR LF", "eXiT\r\n", echo("eXiT") + stopping},
    {"stop word before a zero byte", "Exit\0more\n"s, echo("Exit") + stopping},
    {"stop word at the end of input", "a\nExit", echo("a") + echo("Exit") + stopping},
    {"end of input", "a\n\nb", echo("a") + echo("") + echo("b") + stopping},
    {"no input", "", stopping},
    {"percent signs stay text", "%s%d%n%%\n", echo("%s%d%n%%") + stopping},
    {"long line never matches", std::string(200000, 'e') + "\nexit\n",
     echo(std::string(200000, 'e')) + echo("exit") + stopping},
    {"stop word before a zero byte in a long line", "exit"s + '\0' + std::string(200000, 'j') + "\nnot read\n",
     echo("exit") + stopping},
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

class SessionTest : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionTest, TranscriptIsTheSameForEveryReadSize) {
    const SessionCase& c = GetParam();
    for (const std::size_t read_size : {1, 2, 3, 5, 7, 64, 4096, 1 << 20}) {
        auto streams = std::make_unique<test::MemoryStreams>(c.input, std::vector<std::size_t>{read_size});
        EXPECT_EQ(echo_child::run_echo_child(*streams, 1), 0);
        EXPECT_EQ(streams->error, "stderr output\n");
        EXPECT_EQ(streams->output, announcement + c.replies) << "read size " << read_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SessionTest, testing::ValuesIn(session_cases), test::CaseName());

TEST(Session, NothingIsHeldBackWhenItReadsAgain) {
    // One line per read, as a parent in lockstep sends them.
    test::MemoryStreams streams("one\ntwo\r\nthr", {4, 5, 3});
    echo_child::run_echo_child(streams, 1);
    const std::string replies = announcement + echo("one") + echo("two");
    const std::vector<std::size_t> expected = {
        announcement.size(),
        announcement.size() + echo("one").size(),
        replies.size(),
        replies.size(),  // the read that finds the end
    };
    EXPECT_EQ(streams.output_size_at_each_read, expected);
    EXPECT_EQ(streams.output.substr(0, replies.size()), replies);
}

TEST(Session, InputAfterTheStopLineIsNotRead) {
    test::MemoryStreams streams("exit\nmore\n", {5});
    echo_child::run_echo_child(streams, 1);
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
        {"a\nb\npartial", echo("a") + echo("b") + echo("partial")},
        {"a\nexit", echo("a") + echo("exit")},
        {std::string(100000, 'p'), echo(std::string(100000, 'p'))},
    };
    for (const auto& c : cases) {
        test::MemoryStreams streams(c.input, {4096}, true);
        EXPECT_EQ(echo_child::run_echo_child(streams, 1), 1);
        EXPECT_EQ(streams.output, announcement + c.replies);
    }
}

TEST(Session, ReportsTheArgumentCount) {
    for (const int count : {0, 1, 4, 2147483647, -2147483647 - 1}) {
        test::MemoryStreams streams("exit\n", {5});
        echo_child::run_echo_child(streams, count);
        EXPECT_EQ(streams.output.substr(0, streams.output.find('\n') + 1), "argc=" + std::to_string(count) + "\n");
    }
}

}  // namespace
