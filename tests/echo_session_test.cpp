// The program's behaviour run on streams in memory: the transcript does not
// depend on how the input is cut into reads, and nothing is held back when
// the program asks for more input.

#include "echo_child.hpp"
#include "memory_streams.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace std::string_literals;

constexpr test::ExpectedReplies reply("\n");

struct SessionCase {
    const char* name;
    std::string input;
    std::string replies;  // everything after the reply.announcement()
};

const SessionCase session_cases[] = {
    {"stop word", "Exit\n", reply.echo("Exit") + reply.stopping()},
    {"stop word in other cases", "hello\nEXIT\nnever read\n", reply.echo("hello") + reply.echo("EXIT") + reply.stopping()},
    {"near misses", " Exit\nExit \nExit.\nExi\nExitt\nexit\n",
     reply.echo(" Exit") + reply.echo("Exit ") + reply.echo("Exit.") + reply.echo("Exi") + reply.echo("Exitt") + reply.echo("exit") + reply.stopping()},
    {"only A to Z fold", "\xc9xit\nexit\n", reply.echo("\xc9xit") + reply.echo("exit") + reply.stopping()},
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
        EXPECT_EQ(echo_child::run_echo_child(*streams, 1), 0);
        EXPECT_EQ(streams->error, reply.error_line());
        EXPECT_EQ(streams->output, reply.announcement() + c.replies) << "read size " << read_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Transcripts, SessionTest, testing::ValuesIn(session_cases), test::CaseName());

TEST(Session, NothingIsHeldBackWhenItReadsAgain) {
    // One line per read, as a parent in lockstep sends them.
    test::MemoryStreams streams("one\ntwo\r\nthr", {4, 5, 3});
    echo_child::run_echo_child(streams, 1);
    const std::string replies = reply.announcement() + reply.echo("one") + reply.echo("two");
    const std::vector<std::size_t> expected = {
        reply.announcement().size(),
        reply.announcement().size() + reply.echo("one").size(),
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
        {"a\nb\npartial", reply.echo("a") + reply.echo("b") + reply.echo("partial")},
        {"a\nexit", reply.echo("a") + reply.echo("exit")},
        {std::string(100000, 'p'), reply.echo(std::string(100000, 'p'))},
    };
    for (const auto& c : cases) {
        test::MemoryStreams streams(c.input, {4096}, true);
        EXPECT_EQ(echo_child::run_echo_child(streams, 1), 1);
        EXPECT_EQ(streams.output, reply.announcement() + c.replies);
    }
}

TEST(Session, ReportsTheArgumentCount) {
    for (const int count : {0, 1, 4, 2147483647, -2147483647 - 1}) {
        test::MemoryStreams streams("exit\n", {5});
        echo_child::run_echo_child(streams, count);
        EXPECT_EQ(streams.output.substr(0, reply.announcement(count).size()), reply.announcement(count));
    }
}

}  // namespace
