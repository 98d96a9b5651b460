// echo_child as a parent sees it: a real child process with pipes on its
// three standard streams.

#include "child_process.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::with_child_newlines;

std::string announcement(int argc) { return with_child_newlines("argc=" + std::to_string(argc) + "\nExit to exit\n"); }
std::string echo(const std::string& text) { return "Child echoing [" + text + "]" + std::string(test::child_newline); }
const std::string stopping = with_child_newlines("Child stopping\n");
const std::string error_line = with_child_newlines("stderr output\n");

// Waits for the child's whole output and its end.
void expect_run(ChildProcess& child, const std::string& output, int status = 0) {
    const auto all = child.output().wait_for_end();
    ASSERT_TRUE(all) << "the child's output did not end";
    EXPECT_EQ(*all, output);
    const auto errors = child.error().wait_for_end();
    ASSERT_TRUE(errors);
    EXPECT_EQ(*errors, error_line);
    const auto exit = child.wait();
    ASSERT_TRUE(exit) << "the child did not end";
    EXPECT_EQ(*exit, status);
}

struct TranscriptCase {
    const char* name;
    std::string input;
    bool close_input;  // the parent closes the pipe after the input
    std::string replies;
};

std::string all_bytes_but_line_feed() {
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\n') bytes += static_cast<char>(b);
    }
    return bytes;
}

const TranscriptCase transcript_cases[] = {
    {"stop word", "Exit\n", false, echo("Exit") + stopping},
    {"stop word in any case", "exit\n", false, echo("exit") + stopping},
    {"stop word upper case", "EXIT\n", false, echo("EXIT") + stopping},
    {"near misses", " Exit\nExit \nExit.\nExi\neXiT\n", false,
     echo(" Exit") + echo("Exit ") + echo("Exit.") + echo("Exi") + echo("eXiT") + stopping},
    {"empty line", "\nexit\n", false, echo("") + echo("exit") + stopping},
    {"CR LF line ends", "a\r\nExit\r\n", false, echo("a") + echo("Exit") + stopping},
    {"lone CR is text", "a\rb\nexit\n", false, echo("a\rb") + echo("exit") + stopping},
    {"zero byte ends the text", "ab\0cd\nExit\0xyz\n"s, false, echo("ab") + echo("Exit") + stopping},
    {"percent signs", "100% %s %d %n\nexit\n", false, echo("100% %s %d %n") + echo("exit") + stopping},
    {"Ctrl-Z is an ordinary byte", "\x1a\na\x1a\x1a b\nexit\n", false,
     echo("\x1a") + echo("a\x1a\x1a b") + echo("exit") + stopping},
    {"every byte but LF", all_bytes_but_line_feed() + "\nexit\n", false,
     echo(all_bytes_but_line_feed()) + echo("exit") + stopping},
    {"255 characters", std::string(255, 'x') + "\nexit\n", false, echo(std::string(255, 'x')) + echo("exit") + stopping},
    {"256 characters", std::string(256, 'y') + "\nexit\n", false, echo(std::string(256, 'y')) + echo("exit") + stopping},
    {"a megabyte line", std::string(1 << 20, 'm') + "\nexit\n", false,
     echo(std::string(1 << 20, 'm')) + echo("exit") + stopping},
    {"input after the stop line", "exit\nhello\nexit\n", false, echo("exit") + stopping},
    {"end of input", "a\n", true, echo("a") + stopping},
    {"end of input after a partial line", "a\nlast", true, echo("a") + echo("last") + stopping},
    {"end of input after a CR", "a\r", true, echo("a\r") + stopping},
    {"stop word as the last bytes", "a\nExit", true, echo("a") + echo("Exit") + stopping},
    {"no input at all", "", true, stopping},
};

void PrintTo(const TranscriptCase& c, std::ostream* out) { *out << c.name; }

class Transcript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesOverPipes) {
    const TranscriptCase& c = GetParam();
    ChildProcess child;
    child.send(c.input);  // may fail once the child has stopped reading
    if (c.close_input) child.close_input();
    expect_run(child, announcement(1) + c.replies);
}

INSTANTIATE_TEST_SUITE_P(Child, Transcript, testing::ValuesIn(transcript_cases), test::CaseName());

TEST(Child, CountsItsCommandLineWords) {
    const struct {
        std::vector<std::string> arguments;
        int argc;
    } cases[] = {
        {{}, 1},
        {{"a", "b", "c"}, 4},
        {{"two words", "\"quoted\"", "back\\slash\\"}, 4},
        {{"", "x"}, 3},
    };
    for (const auto& c : cases) {
        ChildOptions options;
        options.arguments = c.arguments;
        ChildProcess child(options);
        child.send("exit\n");
        expect_run(child, announcement(c.argc) + echo("exit") + stopping);
    }
}

// Each reply must arrive while the parent waits for it, before it sends the
// next line: a reply held back in a buffer fails here on the timeout.
TEST(Child, RepliesToEachLineBeforeTheNext) {
    ChildProcess child;
    std::string expected = announcement(1);
    EXPECT_EQ(child.output().wait_for(expected.size()), expected);
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_TRUE(child.send(line + "\n"));
        expected += echo(line);
        ASSERT_EQ(child.output().wait_for(expected.size()), expected) << "no reply to " << line;
    }
    child.send("Exit\n");
    expect_run(child, expected + echo("Exit") + stopping);
}

// A line that arrives in pieces, the CR of its CR LF in one write and the LF
// in the next, is still one line with a CR LF end.
TEST(Child, JoinsALineSentInPieces) {
    const struct {
        std::vector<std::string> writes;
        std::string text;
    } cases[] = {
        {{"hel", "lo\n"}, "hello"},
        {{"a\r", "\n"}, "a"},
        {{"a\r", "b\n"}, "a\rb"},
        {{"Exit\r", "\n"}, "Exit"},
    };
    for (const auto& c : cases) {
        ChildProcess child;
        ASSERT_EQ(child.output().wait_for(announcement(1).size()), announcement(1));
        for (const std::string& piece : c.writes) {
            ASSERT_TRUE(child.send(piece));
            std::this_thread::sleep_for(20ms);  // lets the child read the piece on its own
        }
        child.send("exit\n");
        const std::string tail = c.text == "Exit" ? "" : echo("exit");
        expect_run(child, announcement(1) + echo(c.text) + tail + stopping);
    }
}

// An empty write, which a Windows child reads as a zero-byte read, is not
// the end of the input.
TEST(Child, TakesAnEmptyWriteForNothing) {
    ChildProcess child;
    ASSERT_TRUE(child.send("a"));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(child.send(""));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(child.send("b\nexit\n"));
    expect_run(child, announcement(1) + echo("ab") + echo("exit") + stopping);
}

TEST(Child, WritesOneLineToStandardErrorWhateverTheInput) {
    ChildProcess child;
    child.send("a\nb\n\nExit\n");
    EXPECT_EQ(child.error().wait_for_end(), error_line);
    EXPECT_TRUE(child.wait());
}

TEST(Child, GoesOnWhenTheReaderOfItsOutputHasGone) {
    for (const std::size_t read_before_closing : {std::size_t{0}, announcement(1).size()}) {
        ChildOptions options;
        options.close_output_after = read_before_closing;
        ChildProcess child(options);
        const auto seen = child.output().wait_for_end();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->size(), read_before_closing);
        for (int i = 0; i < 100; ++i) ASSERT_TRUE(child.send("into the void\n"));
        ASSERT_TRUE(child.send("exit\n"));
        const auto exit = child.wait();
        ASSERT_TRUE(exit);
        EXPECT_EQ(*exit, 0);
        EXPECT_EQ(child.error().wait_for_end(), error_line);
    }
}

TEST(Child, StartsWithoutStandardInputAndEndsWithStatusOne) {
    ChildOptions options;
    options.without_input = true;
    ChildProcess child(options);
    expect_run(child, announcement(1), 1);
}

// A file as standard input: read to its end, every byte as on a pipe.
TEST(Child, ReadsAFileAsItsInput) {
    const std::string path = testing::TempDir() + "echo_child_input.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "a\r\nb\x1a\n" << std::string(100000, 'f') << "\nlast";
    }
    ChildOptions options;
    options.input_file = path;
    ChildProcess child(options);
    expect_run(child, announcement(1) + echo("a") + echo("b\x1a") + echo(std::string(100000, 'f')) + echo("last") +
                          stopping);
    std::remove(path.c_str());
}

TEST(Child, RunsWithoutStandardOutputOrError) {
    const std::string replies = announcement(1) + echo("hello") + echo("exit") + stopping;
    const struct {
        bool without_output;
        bool without_error;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        ChildOptions options;
        options.without_output = c.without_output;
        options.without_error = c.without_error;
        ChildProcess child(options);
        child.send("hello\nexit\n");
        EXPECT_EQ(child.output().wait_for_end(), c.without_output ? "" : replies);
        EXPECT_EQ(child.error().wait_for_end(), c.without_error ? "" : error_line);
        EXPECT_EQ(child.wait(), 0);
    }
}

// With one pipe behind both streams, the line on standard error comes first.
TEST(Child, WritesItsErrorLineFirstWhenBothStreamsShareAPipe) {
    ChildOptions options;
    options.error_into_output = true;
    ChildProcess child(options);
    child.send("exit\n");
    EXPECT_EQ(child.output().wait_for_end(), error_line + announcement(1) + echo("exit") + stopping);
    EXPECT_EQ(child.wait(), 0);
}

// A slow parent, the child's output pipe not blocking: the child waits for
// room instead of losing what does not fit.
TEST(Child, LosesNothingBehindASlowReaderOnANonBlockingPipe) {
    ChildOptions options;
    options.nonblocking_output = true;
    options.slow_reader = true;
    ChildProcess child(options);
    std::string input;
    std::string expected = announcement(1);
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a stream that outruns its reader";
        input += line + "\n";
        expected += echo(line);
    }
    const std::string long_line(1 << 20, 'L');
    input += long_line + "\nexit\n";
    expected += echo(long_line) + echo("exit") + stopping;
    ASSERT_TRUE(child.send(input));
    expect_run(child, expected);
}

// The child's input pipe not blocking: an empty pipe is waited out, not
// taken for the end of the input.
TEST(Child, WaitsForInputOnANonBlockingPipe) {
    ChildOptions options;
    options.nonblocking_input = true;
    ChildProcess child(options);
    ASSERT_EQ(child.output().wait_for(announcement(1).size()), announcement(1));
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(child.send("late\n"));
    ASSERT_EQ(child.output().wait_for(announcement(1).size() + echo("late").size()), announcement(1) + echo("late"));
    ASSERT_TRUE(child.send("exit\n"));
    expect_run(child, announcement(1) + echo("late") + echo("exit") + stopping);
}

// However long a line, the child's memory stays what it is for a short one.
TEST(Child, EchoesAHugeLineInFlatMemory) {
    std::size_t short_line_peak = 0;
    {
        ChildProcess child;
        ASSERT_TRUE(child.send("short\n"));
        const std::size_t replied = announcement(1).size() + echo("short").size();
        ASSERT_EQ(child.output().wait_for(replied).size(), replied);
        short_line_peak = child.peak_memory_kib();
    }
    constexpr std::size_t size = 64 << 20;
    ChildProcess child;
    const std::string chunk(1 << 20, 'h');
    for (std::size_t sent = 0; sent < size; sent += chunk.size()) ASSERT_TRUE(child.send(chunk));
    ASSERT_TRUE(child.send("\n"));
    const std::size_t replied = announcement(1).size() + echo("").size() + size;
    ASSERT_EQ(child.output().wait_for(replied).size(), replied);
    EXPECT_LT(child.peak_memory_kib(), short_line_peak + 2048);
    ASSERT_TRUE(child.send("exit\n"));
    const auto all = child.output().wait_for_end();
    ASSERT_TRUE(all);
    const std::string head = announcement(1) + "Child echoing [";
    const std::string tail = "]" + std::string(test::child_newline) + echo("exit") + stopping;
    ASSERT_EQ(all->size(), head.size() + size + tail.size());
    EXPECT_EQ(all->substr(0, head.size()), head);
    EXPECT_EQ(all->find_first_not_of('h', head.size()), head.size() + size);
    EXPECT_EQ(all->substr(head.size() + size), tail);
    const auto exit = child.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, 0);
}

}  // namespace
