// The POSIX program's answer to every failure its system calls can give,
// each one injected by strace into the real program: the call returns the
// error, or the value, without being made.
//
// The program's system calls, in order: the write of the error line to
// standard error, the write of the announcement, then a read of standard
// input before each batch of replies, with a poll wherever a call would
// block. An injection's "when" counts the calls of its kind from 1; each
// case injects into the program's own calls only, so that a build whose
// program writes coverage files at its exit sees the same outcomes, and a
// call the program makes beyond those planned is made for real. A read of
// no bytes is followed by an ioctl, which asks whether standard input is a
// terminal that has hung up.

#include "child_process.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#ifndef ECHO_CHILD_STRACE
#error "ECHO_CHILD_STRACE names strace, or is empty where there is none"
#endif

namespace {

using test::ChildOptions;
using test::ChildProcess;

const test::ExpectedReplies reply(test::child_newline);

// Why the injected faults cannot be shown here, or nothing when they can.
std::string why_no_injection() {
    const std::string strace = ECHO_CHILD_STRACE;
    if (strace.empty()) return "strace was not found when the tests were configured (Debian: strace)";
#ifdef ECHO_CHILD_EMULATOR
    return "the program runs under an emulator, whose own system calls strace would see";
#endif
#ifdef ECHO_CHILD_SANITIZED
    return "the sanitizers' runtime makes reads and writes of its own, which would take the injections";
#endif
    if (std::system((strace + " -qq -o /dev/null /bin/true").c_str()) != 0) {
        return strace + " cannot trace a child here (is ptrace permitted?)";
    }
    return "";
}

// The child started under strace, with each injection given (strace's
// --inject=SYSCALLS:...). strace runs as a grandchild (-D), so that the
// child's process is the program's own, whose waits the tests can see.
std::vector<std::string> traced_with(const std::vector<std::string>& injections) {
    std::vector<std::string> runner = {ECHO_CHILD_STRACE, "-D", "-qq", "-o", "/dev/null"};
    for (const std::string& injection : injections) runner.push_back("--inject=" + injection);
    return runner;
}

// What the parent makes of the child's standard input.
enum class Input {
    left_open,     // the pipe stays open after the input
    closed_after,  // the pipe is closed after the input
    closed_once_it_polls,  // closed once the child is seen waiting in a poll
    none,          // the child has no standard input
};

struct FaultCase {
    const char* name;
    std::vector<std::string> injections;  // each one strace's -e inject=...
    std::string input;
    Input input_pipe;
    std::string output;
    std::string error;
    int status;
};

const std::string full_run = reply.announcement() + reply.echo("a") + reply.echo("exit") + reply.stopping();
const std::string failed_run = reply.announcement() + reply.echo("a") + reply.echo("partial");

// Empty lines whose replies, with those of "x" and "exit" and the stop
// message, come to one byte more than the output buffer's 128 KiB.
constexpr std::size_t empty_lines_past_the_buffer = 7707;
std::string empty_line_replies() {
    std::string replies;
    for (std::size_t i = 0; i < empty_lines_past_the_buffer; ++i) replies += reply.echo("");
    return replies;
}

// The input comes in one write, smaller than a pipe holds, which a pipe
// passes on whole: the child's first read takes all of it.
const FaultCase fault_cases[] = {
    // Interrupted calls are made again.
    {"read interrupted", {"read:error=EINTR:when=1"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"read interrupted three times", {"read:error=EINTR:when=1..3"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"error line's write interrupted", {"write:error=EINTR:when=1"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"announcement's write interrupted", {"write:error=EINTR:when=2..3"}, "a\nexit\n", Input::left_open, full_run,
     reply.error_line(), 0},
    {"reply's write interrupted", {"write:error=EINTR:when=3"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"poll for input interrupted", {"read:error=EAGAIN:when=1", "poll,ppoll:error=EINTR:when=1..2"}, "a\nexit\n", Input::left_open,
     full_run, reply.error_line(), 0},
    {"poll for room interrupted", {"write:error=EAGAIN:when=2", "poll,ppoll:error=EINTR:when=1"}, "a\nexit\n", Input::left_open,
     full_run, reply.error_line(), 0},
    {"poll returns with nothing ready", {"read:error=EAGAIN:when=1", "poll,ppoll:retval=0:when=1"}, "a\nexit\n", Input::left_open,
     full_run, reply.error_line(), 0},
    // Nothing ready is no readiness: the child polls again, and sleeps
    // there, rather than read an input that has nothing.
    {"poll returns with nothing ready, then it waits in a poll", {"read:error=EAGAIN:when=2", "poll,ppoll:retval=0:when=1"},
     "a\npartial", Input::closed_once_it_polls, reply.announcement() + reply.echo("a") + reply.echo("partial") + reply.stopping(),
     reply.error_line(), 0},
    // A would-block is waited out; a wait that fails ends the input, or
    // drops the rest of that write.
    {"read would block", {"read:error=EAGAIN:when=1"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"write would block", {"write:error=EAGAIN:when=1..2"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"poll for input fails", {"read:error=EAGAIN:when=2", "poll,ppoll:error=ENOMEM:when=1"}, "a\npartial", Input::left_open,
     failed_run, reply.error_line(), 1},
    {"poll for input fails with EPERM", {"read:error=EAGAIN:when=2", "poll,ppoll:error=EPERM:when=1"}, "a\npartial",
     Input::closed_after, failed_run, reply.error_line(), 1},
    {"poll for input finds no stream", {"read:error=EAGAIN:when=1"}, "", Input::none, reply.announcement(), reply.error_line(), 1},
    {"poll for room fails", {"write:error=EAGAIN:when=2", "poll,ppoll:error=ENOMEM:when=1"}, "a\nexit\n", Input::left_open,
     reply.echo("a") + reply.echo("exit") + reply.stopping(), reply.error_line(), 0},
    // A read error ends the input: what arrived is echoed, status 1, no stop.
    {"read fails with EIO", {"read:error=EIO:when=2"}, "a\npartial", Input::left_open, failed_run, reply.error_line(), 1},
    {"first read fails", {"read:error=EIO:when=1"}, "a\nexit\n", Input::left_open, reply.announcement(), reply.error_line(), 1},
    {"first read fails with EPERM", {"read:error=EPERM:when=1"}, "a\nexit\n", Input::left_open, reply.announcement(),
     reply.error_line(), 1},
    // A read of no bytes is the end unless the input is a terminal that
    // has hung up and refuses its settings.
    {"end of input from a terminal that has hung up", {"ioctl:error=EIO:when=1"}, "a\npartial", Input::closed_after, failed_run,
     reply.error_line(), 1},
    // A write that moves nothing is waited out once and made again; one
    // that still moves nothing drops the rest of that write, and so on for
    // every later write: the run goes on to its end.
    {"write moves nothing once", {"write:retval=0:when=2"}, "a\nexit\n", Input::left_open, full_run, reply.error_line(), 0},
    {"poll for room after a write that moved nothing fails", {"write:retval=0:when=2", "poll,ppoll:error=ENOMEM:when=1"},
     "a\nexit\n", Input::left_open, reply.echo("a") + reply.echo("exit") + reply.stopping(), reply.error_line(), 0},
    {"write moves nothing twice", {"write:retval=0:when=2..3"}, "a\nexit\n", Input::left_open,
     reply.echo("a") + reply.echo("exit") + reply.stopping(), reply.error_line(), 0},
    {"every write moves nothing", {"write:retval=0:when=1..6"}, "a\nexit\n", Input::left_open, "", "", 0},
    // Any other write error drops the rest of that write, not retried; the
    // next write is made afresh.
    {"write fails with EPERM", {"write:error=EPERM:when=2"}, "a\nexit\n", Input::left_open,
     reply.echo("a") + reply.echo("exit") + reply.stopping(), reply.error_line(), 0},
    {"write fails with ENOSPC", {"write:error=ENOSPC:when=3"}, "a\nexit\n", Input::left_open, reply.announcement(),
     reply.error_line(), 0},
    {"error line's write fails with EIO", {"write:error=EIO:when=1"}, "a\nexit\n", Input::left_open, full_run, "", 0},
    {"every write fails with EPIPE", {"write:error=EPIPE:when=1..3"}, "a\nexit\n", Input::left_open, "", "", 0},
    // A write that moves nothing tells nothing in errno, which still holds
    // what an earlier call left there: an interrupted read's EINTR, a read
    // of an empty non-blocking pipe's EAGAIN. Neither makes it a write to
    // make again at once: it is waited out once, then the rest dropped.
    {"writes move nothing after an interrupted read", {"read:error=EINTR:when=1", "write:retval=0:when=3+"}, "a\nexit\n",
     Input::left_open, reply.announcement(), reply.error_line(), 0},
    {"writes move nothing after a read that would block", {"read:error=EAGAIN:when=1", "write:retval=0:when=3+"}, "a\nexit\n",
     Input::left_open, reply.announcement(), reply.error_line(), 0},
    // Replies that fill the output buffer but for the stop message's line
    // feed, which goes out in a write of one byte of its own.
    {"a last write of one byte", {}, std::string(empty_lines_past_the_buffer, '\n') + "x\nexit\n", Input::left_open,
     reply.announcement() + empty_line_replies() + reply.echo("x") + reply.echo("exit") + reply.stopping(),
     reply.error_line(), 0},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class InjectedFault : public testing::TestWithParam<FaultCase> {};

TEST_P(InjectedFault, GivesTheDecidedOutcome) {
    const FaultCase& c = GetParam();
    ChildOptions options;
    if (!c.injections.empty()) {
        const std::string no_injection = why_no_injection();
        if (!no_injection.empty()) GTEST_SKIP() << no_injection;
        options.runner = traced_with(c.injections);
    }
    options.without_input = c.input_pipe == Input::none;
    ChildProcess child(options);
    if (!c.input.empty()) {
        ASSERT_TRUE(child.send(c.input));
    }
    if (c.input_pipe == Input::closed_once_it_polls) {
        EXPECT_NE(child.wait_until_blocked(test::native::Blocked::in_poll), false) << "the child was not seen waiting in a poll";
    }
    if (c.input_pipe == Input::closed_after || c.input_pipe == Input::closed_once_it_polls) child.close_input();
    EXPECT_EQ(child.output().wait_for_end(), c.output);
    EXPECT_EQ(child.error().wait_for_end(), c.error);
    EXPECT_EQ(child.wait(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Child, InjectedFault, testing::ValuesIn(fault_cases), test::CaseName());

// Standard input closed, and every read said to be one that would block:
// poll finds no stream behind it, so nothing will ever be ready, and the
// input fails at once instead of being read and waited for again and
// again. Every read, so also those that a coverage build makes of its data
// files as it exits, which would lose that data.
TEST(InjectedFaults, FailsTheInputWhenPollFindsNoStreamBehindReadsThatWouldBlock) {
    const std::string no_injection = why_no_injection();
    if (!no_injection.empty()) GTEST_SKIP() << no_injection;
#ifdef ECHO_CHILD_COVERAGE_DATA
    GTEST_SKIP() << "the program's coverage data would be read with the same injected failures";
#endif
    ChildOptions options;
    options.runner = traced_with({"read:error=EAGAIN"});
    options.without_input = true;
    ChildProcess child(options);
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement());
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 1);
}

// Progress between two writes that move nothing makes the second one a new
// lack of room, waited out like the first: the reply's write (the third)
// moves nothing, the next moves part of the reply into a one-page pipe, the
// one after that moves nothing again, and still every byte arrives.
TEST(InjectedFaults, WaitsOutEveryWriteThatMovesNothingAfterProgress) {
    const std::string no_injection = why_no_injection();
    if (!no_injection.empty()) GTEST_SKIP() << no_injection;
#ifndef __linux__
    GTEST_SKIP() << "only Linux sets a pipe's size";
#endif
    ChildOptions options;
    options.runner = traced_with({"write:retval=0:when=3..5+2"});
    options.nonblocking_output = true;
    options.output_pipe_size = 4096;
    ChildProcess child(options);
    const std::string line(4097 - reply.echo("").size(), 'p');
    ASSERT_TRUE(child.send(line + "\nexit\n"));
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement() + reply.echo(line) + reply.echo("exit") + reply.stopping());
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
