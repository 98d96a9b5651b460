// echo_child as a parent sees it: a real child process with pipes on its
// three standard streams.

#include "child_process.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;

const test::ExpectedReplies reply(test::child_newline);

// Waits for the child's whole output and its end.
void expect_run(ChildProcess& child, const std::string& output, int status = 0) {
    const auto all = child.output().wait_for_end();
    ASSERT_TRUE(all) << "the child's output did not end";
    EXPECT_EQ(*all, output);
    const auto errors = child.error().wait_for_end();
    ASSERT_TRUE(errors);
    EXPECT_EQ(*errors, reply.error_line());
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

// count lines of text, then the stop word: all in one write.
std::string many_lines(int count, const std::string& text) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += text + "\n";
    return lines + "exit\n";
}

std::string many_replies(int count, const std::string& text) {
    std::string replies;
    for (int i = 0; i < count; ++i) replies += reply.echo(text);
    return replies;
}

const TranscriptCase transcript_cases[] = {
    {"stop word", "Exit\n", false, reply.echo("Exit") + reply.stopping()},
    {"stop word in any case", "exit\n", false, reply.echo("exit") + reply.stopping()},
    {"stop word upper case", "EXIT\n", false, reply.echo("EXIT") + reply.stopping()},
    {"near misses", " Exit\nExit \nExit.\nExi\neXiT\n", false,
     reply.echo(" Exit") + reply.echo("Exit ") + reply.echo("Exit.") + reply.echo("Exi") + reply.echo("eXiT") + reply.stopping()},
    {"empty line", "\nexit\n", false, reply.echo("") + reply.echo("exit") + reply.stopping()},
    {"CR LF line ends", "a\r\nExit\r\n", false, reply.echo("a") + reply.echo("Exit") + reply.stopping()},
    {"lone CR is text", "a\rb\nexit\n", false, reply.echo("a\rb") + reply.echo("exit") + reply.stopping()},
    {"zero byte ends the text", "ab\0cd\nExit\0xyz\n"s, false, reply.echo("ab") + reply.echo("Exit") + reply.stopping()},
    {"percent signs", "100% %s %d %n\nexit\n", false, reply.echo("100% %s %d %n") + reply.echo("exit") + reply.stopping()},
    {"Ctrl-Z is an ordinary byte", "\x1a\na\x1a\x1a b\nexit\n", false,
     reply.echo("\x1a") + reply.echo("a\x1a\x1a b") + reply.echo("exit") + reply.stopping()},
    {"every byte but LF", all_bytes_but_line_feed() + "\nexit\n", false,
     reply.echo(all_bytes_but_line_feed()) + reply.echo("exit") + reply.stopping()},
    {"255 characters", std::string(255, 'x') + "\nexit\n", false, reply.echo(std::string(255, 'x')) + reply.echo("exit") + reply.stopping()},
    {"256 characters", std::string(256, 'y') + "\nexit\n", false, reply.echo(std::string(256, 'y')) + reply.echo("exit") + reply.stopping()},
    {"a megabyte line", std::string(1 << 20, 'm') + "\nexit\n", false,
     reply.echo(std::string(1 << 20, 'm')) + reply.echo("exit") + reply.stopping()},
    {"near misses by one letter either way", "exis\nexiu\n@xit\nzzzz\nexit\n", false,
     reply.echo("exis") + reply.echo("exiu") + reply.echo("@xit") + reply.echo("zzzz") + reply.echo("exit") + reply.stopping()},
    {"zero byte opens a line after another in the same read", "a\n\0b\nexit\n"s, false,
     reply.echo("a") + reply.echo("") + reply.echo("exit") + reply.stopping()},
    {"zero bytes in two pieces of a long line", "ab"s + '\0' + std::string(70000, 'z') + '\0' + "cd\nexit\n", false,
     reply.echo("ab") + reply.echo("exit") + reply.stopping()},
    {"replies to one read past the output buffer", many_lines(7700, "s"), false, many_replies(7700, "s") + reply.echo("exit") + reply.stopping()},
    {"input after the stop line", "exit\nhello\nexit\n", false, reply.echo("exit") + reply.stopping()},
    {"end of input", "a\n", true, reply.echo("a") + reply.stopping()},
    {"end of input after a partial line", "a\nlast", true, reply.echo("a") + reply.echo("last") + reply.stopping()},
    {"end of input after a CR", "a\r", true, reply.echo("a\r") + reply.stopping()},
    {"stop word as the last bytes", "a\nExit", true, reply.echo("a") + reply.echo("Exit") + reply.stopping()},
    {"unended last line of exactly 64 KiB", std::string(65536, 'u'), true, reply.echo(std::string(65536, 'u')) + reply.stopping()},
    {"unended last line of 128 KiB", std::string(131072, 'u'), true, reply.echo(std::string(131072, 'u')) + reply.stopping()},
    {"no input at all", "", true, reply.stopping()},
};

void PrintTo(const TranscriptCase& c, std::ostream* out) { *out << c.name; }

class Transcript : public testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesOverPipes) {
    const TranscriptCase& c = GetParam();
    ChildProcess child;
    child.send(c.input);  // may fail once the child has stopped reading
    if (c.close_input) child.close_input();
    expect_run(child, reply.announcement(1) + c.replies);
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
        expect_run(child, reply.announcement(c.argc) + reply.echo("exit") + reply.stopping());
    }
}

// Each reply must arrive while the parent waits for it, before it sends the
// next line: a reply held back in a buffer fails here on the timeout.
TEST(Child, RepliesToEachLineBeforeTheNext) {
    ChildProcess child;
    std::string expected = reply.announcement(1);
    EXPECT_EQ(child.output().wait_for(expected.size()), expected);
    for (int i = 0; i < 200; ++i) {
        const std::string line = "line " + std::to_string(i);
        ASSERT_TRUE(child.send(line + "\n"));
        expected += reply.echo(line);
        ASSERT_EQ(child.output().wait_for(expected.size()), expected) << "no reply to " << line;
    }
    child.send("Exit\n");
    expect_run(child, expected + reply.echo("Exit") + reply.stopping());
}

// An unfinished line that fills the 64 KiB input buffer goes out at once,
// all of it but a CR at its end, which may yet belong to the line end: the
// bytes around CR, too, are passed on before the child reads again.
TEST(Child, PassesOnAFullBufferOfAnUnfinishedLine) {
    const std::string full(65535, 'x');
    for (const char last : {'\t', '\x01', '\x0c', '\x0e', '\r'}) {
        ChildProcess child;
        ASSERT_TRUE(child.send(full + last));
        std::string expected = reply.announcement(1) + "Child echoing [" + full;
        if (last != '\r') expected += last;
        EXPECT_EQ(child.output().wait_for(expected.size()), expected) << "last byte " << int{last};
        child.send("\nexit\n");
        expect_run(child, reply.announcement(1) + reply.echo(full + (last == '\r' ? "" : std::string(1, last))) + reply.echo("exit") +
                              reply.stopping());
    }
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
    ChildOptions options;
    options.input_watched = true;
    for (const auto& c : cases) {
        ChildProcess child(options);
        ASSERT_EQ(child.output().wait_for(reply.announcement(1).size()), reply.announcement(1));
        for (const std::string& piece : c.writes) {
            ASSERT_TRUE(child.send(piece));
            ASSERT_TRUE(child.wait_until_input_taken()) << "the child did not read the piece on its own";
        }
        child.send("exit\n");
        const std::string tail = c.text == "Exit" ? "" : reply.echo("exit");
        expect_run(child, reply.announcement(1) + reply.echo(c.text) + tail + reply.stopping());
    }
}

// An empty write, which a Windows child reads as a zero-byte read, is not
// the end of the input. Nothing shows the parent that the child has taken
// that read (the pipe holds no byte before it or after), so a pause stands
// for it, and only a machine that is not loaded is sure to give the child
// that read on its own; Wine, unlike Windows, makes no zero-byte read of
// an empty write at all.
TEST(Child, TakesAnEmptyWriteForNothing) {
    ChildOptions options;
    options.input_watched = true;
    ChildProcess child(options);
    ASSERT_TRUE(child.send("a"));
    ASSERT_TRUE(child.wait_until_input_taken());
    ASSERT_TRUE(child.send(""));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(child.send("b\nexit\n"));
    expect_run(child, reply.announcement(1) + reply.echo("ab") + reply.echo("exit") + reply.stopping());
}

TEST(Child, WritesOneLineToStandardErrorWhateverTheInput) {
    ChildProcess child;
    child.send("a\nb\n\nExit\n");
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_TRUE(child.wait());
}

TEST(Child, GoesOnWhenTheReaderOfItsOutputHasGone) {
    for (const std::size_t read_before_closing : {std::size_t{0}, reply.announcement(1).size()}) {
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
        EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    }
}

TEST(Child, StartsWithoutStandardInputAndEndsWithStatusOne) {
    ChildOptions options;
    options.without_input = true;
    ChildProcess child(options);
    expect_run(child, reply.announcement(1), 1);
}

// A file as standard input: read to its end, every byte as on a pipe.
TEST(Child, ReadsAFileAsItsInput) {
    // In the working directory, the build's own: builds side by side share no file.
    const std::string path = "echo_child_input.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "a\r\nb\x1a\n" << std::string(100000, 'f') << "\nlast";
    }
    ChildOptions options;
    options.input_file = path;
    ChildProcess child(options);
    expect_run(child, reply.announcement(1) + reply.echo("a") + reply.echo("b\x1a") + reply.echo(std::string(100000, 'f')) + reply.echo("last") +
                          reply.stopping());
    std::remove(path.c_str());
}

// A file as standard output: every reply in it, as on a pipe.
TEST(Child, WritesAFileAsItsOutput) {
    // In the working directory, the build's own: builds side by side share no file.
    const std::string path = "echo_child_output.txt";
    ChildOptions options;
    options.output_file = path;
    ChildProcess child(options);
    const std::string long_line(100000, 'o');
    ASSERT_TRUE(child.send("a\r\n" + long_line + "\nexit\n"));
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
    std::ifstream file(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, reply.announcement() + reply.echo("a") + reply.echo(long_line) + reply.echo("exit") + reply.stopping());
    file.close();
    std::remove(path.c_str());
}

TEST(Child, RunsWithoutStandardOutputOrError) {
    const std::string replies = reply.announcement(1) + reply.echo("hello") + reply.echo("exit") + reply.stopping();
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
        EXPECT_EQ(child.error().wait_for_end(), c.without_error ? "" : reply.error_line());
        EXPECT_EQ(child.wait(), 0);
    }
}

// With one pipe behind both streams, the line on standard error comes first.
TEST(Child, WritesItsErrorLineFirstWhenBothStreamsShareAPipe) {
    ChildOptions options;
    options.error_into_output = true;
    ChildProcess child(options);
    child.send("exit\n");
    EXPECT_EQ(child.output().wait_for_end(), reply.error_line() + reply.announcement(1) + reply.echo("exit") + reply.stopping());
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
    std::string expected = reply.announcement(1);
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of a stream that outruns its reader";
        input += line + "\n";
        expected += reply.echo(line);
    }
    const std::string long_line(1 << 20, 'L');
    input += long_line + "\nexit\n";
    expected += reply.echo(long_line) + reply.echo("exit") + reply.stopping();
    ASSERT_TRUE(child.send(input));
    expect_run(child, expected);
}

// The child's input pipe not blocking: an empty pipe is waited out, not
// taken for the end of the input.
TEST(Child, WaitsForInputOnANonBlockingPipe) {
    ChildOptions options;
    options.nonblocking_input = true;
    ChildProcess child(options);
    ASSERT_EQ(child.output().wait_for(reply.announcement(1).size()), reply.announcement(1));
    const std::optional<bool> waiting = child.wait_until_blocked(test::native::Blocked::in_poll);
    ASSERT_NE(waiting, false) << "the child was not seen waiting for input";
    // Where the system does not show the child's wait (Windows), a pause
    // gives it the time to find the pipe empty, which only a machine that
    // is not loaded is sure to give.
    if (!waiting) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(child.send("late\n"));
    ASSERT_EQ(child.output().wait_for(reply.announcement(1).size() + reply.echo("late").size()), reply.announcement(1) + reply.echo("late"));
    ASSERT_TRUE(child.send("exit\n"));
    expect_run(child, reply.announcement(1) + reply.echo("late") + reply.echo("exit") + reply.stopping());
}

// However long a line, the child's memory stays what it is for a short one.
TEST(Child, EchoesAHugeLineInFlatMemory) {
    if (!test::native::tells_peak_memory()) {
        GTEST_SKIP() << "this system does not tell a running child's peak memory (no /proc/self/status with VmHWM)";
    }
    std::size_t short_line_peak = 0;
    {
        ChildProcess child;
        ASSERT_TRUE(child.send("short\n"));
        const std::size_t replied = reply.announcement(1).size() + reply.echo("short").size();
        ASSERT_EQ(child.output().wait_for(replied).size(), replied);
        short_line_peak = child.peak_memory_kib();
    }
    constexpr std::size_t size = 64 << 20;
    ChildProcess child;
    const std::string chunk(1 << 20, 'h');
    for (std::size_t sent = 0; sent < size; sent += chunk.size()) ASSERT_TRUE(child.send(chunk));
    ASSERT_TRUE(child.send("\n"));
    const std::size_t replied = reply.announcement(1).size() + reply.echo("").size() + size;
    ASSERT_EQ(child.output().wait_for(replied).size(), replied);
    EXPECT_LT(child.peak_memory_kib(), short_line_peak + 2048);
    ASSERT_TRUE(child.send("exit\n"));
    const auto all = child.output().wait_for_end();
    ASSERT_TRUE(all);
    const std::string head = reply.announcement(1) + "Child echoing [";
    const std::string tail = "]" + std::string(test::child_newline) + reply.echo("exit") + reply.stopping();
    ASSERT_EQ(all->size(), head.size() + size + tail.size());
    EXPECT_EQ(all->substr(0, head.size()), head);
    EXPECT_EQ(all->find_first_not_of('h', head.size()), head.size() + size);
    EXPECT_EQ(all->substr(head.size() + size), tail);
    const auto exit = child.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, 0);
}

}  // namespace
