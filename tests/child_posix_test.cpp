// What only a POSIX parent can do to its child: job control and a terminal.

#include "child_process.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string>
#include <termios.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

extern char** environ;

namespace {

using namespace std::chrono_literals;
using test::ChildProcess;

const test::ExpectedReplies reply(test::child_newline);

TEST(ChildPosix, CarriesOnAfterBeingStoppedAndContinuedWhileItWaits) {
    ChildProcess child;
    ASSERT_EQ(child.output().wait_for(reply.announcement().size()), reply.announcement());
    for (int i = 0; i < 3; ++i) {
        // Where the system does not show the wait, the child may still be on
        // its way to it when it is stopped.
        EXPECT_NE(child.wait_until_blocked(test::native::Blocked::in_read), false) << "the child was not seen waiting in its read";
        ASSERT_TRUE(child.suspend()) << "the child did not stop";
        child.resume();
    }
    child.send("still here\nexit\n");
    const std::string expected = reply.announcement() + reply.echo("still here") + reply.echo("exit") + reply.stopping();
    EXPECT_EQ(child.output().wait_for_end(), expected);
    const auto exit = child.wait();
    ASSERT_TRUE(exit);
    EXPECT_EQ(*exit, 0);
}

// Standard input that is open but cannot be read fails the input.
TEST(ChildPosix, EndsWithStatusOneWhenItsInputCannotBeRead) {
    test::ChildOptions options;
    options.input_file = "/";
    ChildProcess child(options);
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement());
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 1);
}

// A child that waits sleeps: over a long wait on a non-blocking pipe, which
// poll waits out, it uses a small part of that time on the processor, where
// one that retried at once would use all the machine gave it.
constexpr std::chrono::milliseconds long_wait = 2s;

void expect_no_spin(ChildProcess& child) {
    ASSERT_EQ(child.wait(), 0);
    ASSERT_TRUE(child.cpu_time());
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(*child.cpu_time());
    EXPECT_LT(used.count(), (long_wait / 4).count()) << "ms on the processor in a life with a wait of "
                                                     << long_wait.count() << " ms";
}

TEST(ChildPosix, SleepsWhileItWaitsForInputOnANonBlockingPipe) {
    test::ChildOptions options;
    options.nonblocking_input = true;
    ChildProcess child(options);
    ASSERT_EQ(child.output().wait_for(reply.announcement().size()), reply.announcement());
    EXPECT_NE(child.wait_until_blocked(test::native::Blocked::in_poll), false) << "the child was not seen waiting for input";
    std::this_thread::sleep_for(long_wait);
    ASSERT_TRUE(child.send("exit\n"));
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement() + reply.echo("exit") + reply.stopping());
    expect_no_spin(child);
}

// Replies to fill the pipe many times over, and a parent that reads none
// of them for a long time once the pipe is full.
TEST(ChildPosix, SleepsWhileItWaitsForRoomOnANonBlockingPipe) {
    test::ChildOptions options;
    options.nonblocking_output = true;
    options.output_unread_until_blocked = true;
    options.output_unread_for = long_wait;
    ChildProcess child(options);
    const std::string line(1000, 'w');
    std::string input;
    std::string expected = reply.announcement();
    for (int i = 0; i < 1000; ++i) {
        input += line + "\n";
        expected += reply.echo(line);
    }
    ASSERT_TRUE(child.send(input + "exit\n"));
    EXPECT_EQ(child.output().wait_for_end(), expected + reply.echo("exit") + reply.stopping());
    // Where the system does not show it, the long wait alone stands for it.
    if (test::native::blocked(getpid())) {
        EXPECT_TRUE(child.output_unread_as_asked()) << "the child was not seen blocked";
    }
    expect_no_spin(child);
}

// Past a file-size limit a write fails with EFBIG and the system sends
// SIGXFSZ, which by default ends the process: the child drops that write
// like any failed write and goes on to the stop word.
TEST(ChildPosix, DropsWhatGoesPastAFileSizeLimit) {
    // In the working directory, the build's own: builds side by side share no file.
    const std::string path = "echo_child_limited_output.txt";
    test::ChildOptions options;
    options.output_file = path;
    options.file_size_limit_blocks = 1;
    ChildProcess child(options);
    std::string expected = reply.announcement();
    for (int i = 0; i < 100; ++i) {
        const std::string line = "line " + std::to_string(i) + " towards the limit";
        ASSERT_TRUE(child.send(line + "\n"));
        expected += reply.echo(line);
    }
    ASSERT_GT(expected.size(), 512u);
    ASSERT_TRUE(child.send("past the limit\nexit\n"));
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
    std::ifstream file(path, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(written, expected.substr(0, 512));
    file.close();
    std::remove(path.c_str());
}

// The program keeps its buffers in static storage, not on the stack: a
// whole session, a line longer than the buffers among it, runs on a stack of
// 16 KiB, as a small C program's does. The environment is empty, so that
// none of that stack goes to the variables that exec puts on it.
TEST(ChildPosix, RunsOnASixteenKibStack) {
#ifdef ECHO_CHILD_EMULATOR
    GTEST_SKIP() << "the emulator itself needs more stack than the program";
#endif
#ifdef ECHO_CHILD_SANITIZED
    GTEST_SKIP() << "the sanitizers' runtime needs more stack than the program";
#endif
    test::ChildOptions options;
    options.stack_limit_kib = 16;
    options.empty_environment = true;
    ChildProcess child(options);
    const std::string long_line(200000, 'l');
    ASSERT_TRUE(child.send("one\r\ntwo\n" + long_line + "\nexit\n"));
    EXPECT_EQ(child.output().wait_for_end(),
              reply.announcement() + reply.echo("one") + reply.echo("two") + reply.echo(long_line) + reply.echo("exit") + reply.stopping());
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
}

// A non-blocking pipe of one page that still holds the announcement: a
// write of 4,097 bytes moves exactly one byte into that page (Linux tops a
// page up by what goes beyond whole pages), fails with EAGAIN for the rest,
// then moves a page once the parent has read, which it does only once that
// byte is there. Longer replies move in more pieces still; none of them is
// lost.
TEST(ChildPosix, CompletesWritesThatMoveOnlyPartOfAReply) {
#ifndef F_SETPIPE_SZ
    GTEST_SKIP() << "this system cannot set a pipe's size";
#endif
    test::ChildOptions options;
    options.nonblocking_output = true;
    options.output_pipe_size = 4096;
    options.output_unread_until_held = reply.announcement().size() + 1;
    ChildProcess child(options);
    const std::string reply_of_a_page_and_a_byte(4097 - reply.echo("").size(), 'p');
    ASSERT_TRUE(child.send(reply_of_a_page_and_a_byte + "\n"));
    const std::string first = reply.announcement() + reply.echo(reply_of_a_page_and_a_byte);
    ASSERT_EQ(child.output().wait_for(first.size()), first);
    const std::string longer(10000, 'q');
    ASSERT_TRUE(child.send(longer + "\nexit\n"));
    EXPECT_EQ(child.output().wait_for_end(), first + reply.echo(longer) + reply.echo("exit") + reply.stopping());
    EXPECT_EQ(child.wait(), 0);
}

// Standard output that refuses every write with EPERM (Linux: a memory file
// sealed against writes): each write is dropped, not retried, and the run
// goes on to the stop word.
TEST(ChildPosix, GoesOnWhenEveryWriteOfItsOutputIsRefused) {
#ifndef __linux__
    GTEST_SKIP() << "sealed memory files are Linux's";
#else
    const int sealed = memfd_create("sealed output", MFD_ALLOW_SEALING | MFD_CLOEXEC);
    ASSERT_GE(sealed, 0);
    ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_WRITE), 0);
    ASSERT_EQ(write(sealed, "x", 1), -1);
    test::ChildOptions options;
    options.output_descriptor = sealed;
    ChildProcess child(options);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(child.send("refused\n"));
    ASSERT_TRUE(child.send("exit\n"));
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
    struct stat file {};
    ASSERT_EQ(fstat(sealed, &file), 0);
    EXPECT_EQ(file.st_size, 0);
    close(sealed);
#endif
}

// A FIFO opened for reading without blocking before any writer has opened
// it reads as the end of input, as POSIX has it: the run ends at once.
TEST(ChildPosix, TakesAFifoWithoutWritersForTheEndOfInput) {
    // In the working directory, the build's own: builds side by side share no file.
    const std::string path = "echo_child_input.fifo";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int fifo = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    test::ChildOptions options;
    options.input_descriptor = fifo;
    ChildProcess child(options);
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement() + reply.stopping());
    EXPECT_EQ(child.wait(), 0);
    close(fifo);
    std::remove(path.c_str());
}

// The system whose answers the child gets: this one's own, or another's,
// imitated on Linux by a library that the child preloads into a dynamic
// build of the program (each library names the page it follows).
struct System {
    const char* name;
    const char* imitation;  // the library; none for this system's own
};

// The build gives the dynamic program and the libraries where it makes them
// (Linux, not cross-built).
#ifndef ECHO_CHILD_DYNAMIC_PATH
#define ECHO_CHILD_DYNAMIC_PATH ""
#define ECHO_CHILD_MACOS_POLL ""
#define ECHO_CHILD_FREEBSD_HANG_UP ""
#endif

void PrintTo(const System& system, std::ostream* out) { *out << (system.imitation == nullptr ? "this system" : system.name); }

const System this_system{"", nullptr};
const System macos_poll{"under macOS's poll", ECHO_CHILD_MACOS_POLL};
const System freebsd_hang_up{"under FreeBSD's hang-up", ECHO_CHILD_FREEBSD_HANG_UP};

// Why the system cannot be imitated here, or nothing when it can.
std::string why_not_imitated(const System& system) {
    if (system.imitation == nullptr || *system.imitation != '\0') return "";
    return "other systems are imitated only in a build on Linux that is not cross-built";
}

// The words that run the child's program before its own: none, or those
// that preload the imitation. A sanitized program is told to let the
// library come before its runtime.
std::vector<std::string> runner_for(const System& system) {
    if (system.imitation == nullptr) return {};
    std::vector<std::string> words{"/usr/bin/env", std::string("LD_PRELOAD=") + system.imitation};
#ifdef ECHO_CHILD_SANITIZED
    const char* options = std::getenv("ASAN_OPTIONS");
    words.push_back("ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0");
#endif
    return words;
}

std::string program_for(const System& system) { return system.imitation == nullptr ? ECHO_CHILD_PATH : ECHO_CHILD_DYNAMIC_PATH; }

// Reads from the terminal's master side until text has arrived or the
// timeout has passed.
std::string read_terminal(int master, std::size_t size) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + test::reply_timeout;
    while (seen.size() < size && std::chrono::steady_clock::now() < deadline) {
        pollfd entry{master, POLLIN, 0};
        if (poll(&entry, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return seen;
}

// A new terminal, as POSIX makes one: the parent keeps the master side, the
// child gets the slave side on all three of its standard streams. The
// settings give lines as a person types them, passed on unchanged and not
// echoed back.
struct Terminal {
    int master;
    int slave;
    std::string slave_name;
};

// Canonical: lines as a person types them; else single bytes, a read
// ending after a tenth of a second without input (VMIN 0, VTIME 1).
Terminal open_terminal(bool canonical = true) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) throw std::runtime_error("no terminal");
    const char* slave_name = ptsname(master);
    const int slave = slave_name != nullptr ? open(slave_name, O_RDWR | O_NOCTTY) : -1;
    termios settings{};
    if (slave < 0 || tcgetattr(slave, &settings) != 0) throw std::runtime_error("no terminal");
    settings.c_iflag = 0;
    settings.c_oflag = 0;
    settings.c_lflag = canonical ? ICANON : 0;
    settings.c_cc[VEOF] = 4;
    if (!canonical) {
        settings.c_cc[VMIN] = 0;
        settings.c_cc[VTIME] = 1;
    }
    if (tcsetattr(slave, TCSANOW, &settings) != 0 || fcntl(master, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(slave, F_SETFD, FD_CLOEXEC) != 0) {
        throw std::runtime_error("cannot set the terminal up");
    }
    return {master, slave, slave_name};
}

// How the child stands to its terminal. As its controlling terminal, in a
// session of its own (as a parent sets up a program it gives a terminal),
// a hang-up also sends it SIGHUP, which ends it unless it ignores SIGHUP,
// as under nohup; the child starts with SIGHUP at its default otherwise.
struct TerminalChild {
    bool controlling = false;
    bool ignores_sighup = false;
};

// Starts the child with the terminal's slave side on its three standard
// streams, under the system's answers; the parent then closes its own.
pid_t start_on_terminal(const Terminal& terminal, TerminalChild how = {}, const System& system = this_system) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (how.controlling) {
#ifdef POSIX_SPAWN_SETSID
        flags |= POSIX_SPAWN_SETSID;
#else
        throw std::runtime_error("this system cannot start a child in a session of its own");
#endif
        // Opened, without O_NOCTTY, by the leader of a session that has no
        // controlling terminal yet: Linux makes it that session's.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.slave_name.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO);
    } else {
        for (const int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            posix_spawn_file_actions_adddup2(&actions, terminal.slave, target);
        }
    }
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &signals);

    std::vector<std::string> words;
    if (how.ignores_sighup) words = {"/bin/sh", "-c", "trap '' HUP && exec \"$@\"", "sh"};
    const std::vector<std::string> runner = runner_for(system);
    words.insert(words.end(), runner.begin(), runner.end());
    const std::vector<std::string> child = test::native::command(program_for(system), {});
    words.insert(words.end(), child.begin(), child.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(terminal.slave);
    if (failed != 0) throw std::runtime_error("cannot start the child");
    return pid;
}

// The child's exit status, or -1 when it has not ended in time.
int exit_status(pid_t pid) {
    const auto ended = test::native::wait(pid, test::reply_timeout);
    if (ended) return ended->status;
    test::native::kill(pid);
    test::native::wait(pid, test::reply_timeout);
    return -1;
}

// On a terminal a person types lines and ends the input with Ctrl-D.
TEST(ChildPosix, RunsOnATerminal) {
    const Terminal terminal = open_terminal();
    const int master = terminal.master;
    const pid_t pid = start_on_terminal(terminal);
    const std::string expected = reply.error_line() + reply.announcement();
    EXPECT_EQ(read_terminal(master, expected.size()), expected);
    ASSERT_EQ(write(master, "hello\n", 6), 6);
    EXPECT_EQ(read_terminal(master, reply.echo("hello").size()), reply.echo("hello"));
    ASSERT_EQ(write(master, "partial\x04", 8), 8);  // Ctrl-D after text ends the read, not the input
    ASSERT_EQ(write(master, "\n", 1), 1);
    EXPECT_EQ(read_terminal(master, reply.echo("partial").size()), reply.echo("partial"));
    ASSERT_EQ(write(master, "\x04", 1), 1);  // Ctrl-D on an empty line: the end of input
    EXPECT_EQ(read_terminal(master, reply.stopping().size()), reply.stopping());
    EXPECT_EQ(exit_status(pid), 0);
    close(master);
}

// A terminal hangs up (its master side closed) or ends its input (Ctrl-D on
// an empty line) either while the child sleeps in its read, which Linux then
// fails with EIO at a hang-up, or while it is stopped, so that its read
// comes after, which Linux answers with no bytes either way.
enum class Ending { hang_up, ctrl_d };
enum class Moment { waiting_in_its_read, stopped };

const TerminalChild not_controlling{false, false};
const TerminalChild controlling{true, false};
const TerminalChild controlling_ignoring_sighup{true, true};

struct TerminalEnding {
    const char* name;
    Ending ending;
    Moment moment;
    TerminalChild child;
    std::vector<int> statuses;  // each one the child may end with
};

const int ended_by_sighup = 128 + SIGHUP;

const TerminalEnding terminal_endings[] = {
    // A hang-up is an input failure, whenever the child reads after it.
    {"hang-up while it waits in its read", Ending::hang_up, Moment::waiting_in_its_read, not_controlling, {1}},
    {"hang-up while it is stopped", Ending::hang_up, Moment::stopped, not_controlling, {1}},
    {"hang-up of its controlling terminal, SIGHUP ignored, while it waits in its read", Ending::hang_up,
     Moment::waiting_in_its_read, controlling_ignoring_sighup, {1}},
    {"hang-up of its controlling terminal, SIGHUP ignored, while it is stopped", Ending::hang_up, Moment::stopped,
     controlling_ignoring_sighup, {1}},
    // SIGHUP at its default ends a child that is stopped. One that waits in
    // its read is woken with EIO as the other side closes, a moment before
    // the hang-up sends SIGHUP: whichever comes first ends it.
    {"hang-up of its controlling terminal while it is stopped", Ending::hang_up, Moment::stopped, controlling,
     {ended_by_sighup}},
    {"hang-up of its controlling terminal while it waits in its read", Ending::hang_up, Moment::waiting_in_its_read,
     controlling, {1, ended_by_sighup}},
    // Ctrl-D at a live terminal is the end of the input.
    {"Ctrl-D while it waits in its read", Ending::ctrl_d, Moment::waiting_in_its_read, not_controlling, {0}},
    {"Ctrl-D while it is stopped", Ending::ctrl_d, Moment::stopped, not_controlling, {0}},
};

void PrintTo(const TerminalEnding& c, std::ostream* out) { *out << c.name; }

// Each ending on this system, and under FreeBSD's answers: there no read
// fails at a hang-up, and the settings are refused with ENXIO, not EIO.
const System hang_up_systems[] = {this_system, freebsd_hang_up};

class TerminalHangsUpOrCtrlD : public testing::TestWithParam<std::tuple<TerminalEnding, System>> {};

TEST_P(TerminalHangsUpOrCtrlD, EndsTheChildAsDecided) {
    const TerminalEnding& c = std::get<0>(GetParam());
    const System& system = std::get<1>(GetParam());
    const std::string no_imitation = why_not_imitated(system);
    if (!no_imitation.empty()) GTEST_SKIP() << no_imitation;
#ifndef __linux__
    if (c.child.controlling) GTEST_SKIP() << "the test makes a terminal controlling as Linux does, by opening it";
#endif
    if (c.moment == Moment::waiting_in_its_read && !test::native::blocked(getpid())) {
        GTEST_SKIP() << "this system does not show a process's system call (Linux: /proc/PID/syscall)";
    }
    const Terminal terminal = open_terminal();
    const int master = terminal.master;
    const pid_t pid = start_on_terminal(terminal, c.child, system);
    const std::string expected = reply.error_line() + reply.announcement();
    EXPECT_EQ(read_terminal(master, expected.size()), expected);
    ASSERT_EQ(write(master, "hello\n", 6), 6);
    EXPECT_EQ(read_terminal(master, reply.echo("hello").size()), reply.echo("hello"));
    if (c.moment == Moment::stopped) {
        EXPECT_TRUE(test::native::stop(pid, test::reply_timeout)) << "the child did not stop";
    } else {
        EXPECT_EQ(test::native::wait_until_blocked(pid, test::native::Blocked::in_read, test::reply_timeout), true) << "the child was not seen waiting in its read";
    }
    if (c.ending == Ending::hang_up) {
        close(master);
    } else {
        EXPECT_EQ(write(master, "\x04", 1), 1);
    }
    if (c.moment == Moment::stopped) kill(pid, SIGCONT);
    if (c.ending == Ending::ctrl_d) {
        EXPECT_EQ(read_terminal(master, reply.stopping().size()), reply.stopping());
    }
    const int status = exit_status(pid);
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end()) << "status " << status;
    if (c.ending == Ending::ctrl_d) close(master);
}

INSTANTIATE_TEST_SUITE_P(ChildPosix, TerminalHangsUpOrCtrlD,
                         testing::Combine(testing::ValuesIn(terminal_endings), testing::ValuesIn(hang_up_systems)),
                         [](const testing::TestParamInfo<TerminalHangsUpOrCtrlD::ParamType>& info) {
                             struct Named {
                                 std::string name;
                             };
                             const System& system = std::get<1>(info.param);
                             std::string name = std::get<0>(info.param).name;
                             if (*system.name != '\0') name = name + " " + system.name;
                             return test::CaseName()(testing::TestParamInfo<Named>({name}, info.index));
                         });

// A terminal that does not block (O_NONBLOCK, as a process that shares it
// may have left it) on the child's standard input, typed at line by line,
// or on its standard output, with the replies to thousands of lines piped
// in at once, more than the terminal holds: every reply arrives, and the
// run ends as on a pipe. Under macOS's poll each wait there is select's.
enum class TerminalOn { input, output };

struct NonBlockingTerminal {
    const char* name;
    TerminalOn side;
    System system;
};

const NonBlockingTerminal nonblocking_terminals[] = {
    {"input", TerminalOn::input, this_system},
    {"output", TerminalOn::output, this_system},
    {"input under macOS's poll", TerminalOn::input, macos_poll},
    {"output under macOS's poll", TerminalOn::output, macos_poll},
};

void PrintTo(const NonBlockingTerminal& c, std::ostream* out) { *out << c.name; }

class NonBlockingTerminalStream : public testing::TestWithParam<NonBlockingTerminal> {};

TEST_P(NonBlockingTerminalStream, LosesNothing) {
    const NonBlockingTerminal& c = GetParam();
    const std::string no_imitation = why_not_imitated(c.system);
    if (!no_imitation.empty()) GTEST_SKIP() << no_imitation;
    const Terminal terminal = open_terminal();
    ASSERT_EQ(fcntl(terminal.slave, F_SETFL, fcntl(terminal.slave, F_GETFL) | O_NONBLOCK), 0);
    test::ChildOptions options;
    options.runner = runner_for(c.system);
    options.program = program_for(c.system);
    (c.side == TerminalOn::input ? options.input_descriptor : options.output_descriptor) = terminal.slave;
    ChildProcess child(options);
    close(terminal.slave);
    std::string expected = reply.announcement();
    if (c.side == TerminalOn::input) {
        ASSERT_EQ(child.output().wait_for(expected.size()), expected);
        // Each line typed only once the last reply is there: the child,
        // reading on as soon as it has replied, finds nothing and waits.
        for (int i = 0; i < 20; ++i) {
            const std::string line = "typed " + std::to_string(i) + "\n";
            ASSERT_EQ(write(terminal.master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
            expected += reply.echo(line.substr(0, line.size() - 1));
            ASSERT_EQ(child.output().wait_for(expected.size()), expected);
        }
        ASSERT_EQ(write(terminal.master, "exit\n", 5), 5);
        EXPECT_EQ(child.output().wait_for_end(), expected + reply.echo("exit") + reply.stopping());
    } else {
        std::string input;
        for (int i = 0; i < 3000; ++i) {
            const std::string line = "line " + std::to_string(i);
            input += line + "\n";
            expected += reply.echo(line);
        }
        expected += reply.echo("exit") + reply.stopping();
        ASSERT_TRUE(child.send(input + "exit\n"));
        EXPECT_EQ(read_terminal(terminal.master, expected.size()), expected);
    }
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
    close(terminal.master);
}

INSTANTIATE_TEST_SUITE_P(ChildPosix, NonBlockingTerminalStream, testing::ValuesIn(nonblocking_terminals), test::CaseName());

// Where select does the waiting, the child sleeps there too: over a long
// wait for input on a non-blocking terminal under macOS's poll, it uses a
// small part of that time on the processor.
TEST(ChildPosix, SleepsWhileItWaitsForInputOnANonBlockingTerminalUnderMacOSsPoll) {
    const std::string no_imitation = why_not_imitated(macos_poll);
    if (!no_imitation.empty()) GTEST_SKIP() << no_imitation;
    const Terminal terminal = open_terminal();
    ASSERT_EQ(fcntl(terminal.slave, F_SETFL, fcntl(terminal.slave, F_GETFL) | O_NONBLOCK), 0);
    test::ChildOptions options;
    options.runner = runner_for(macos_poll);
    options.program = program_for(macos_poll);
    options.input_descriptor = terminal.slave;
    ChildProcess child(options);
    close(terminal.slave);
    ASSERT_EQ(child.output().wait_for(reply.announcement().size()), reply.announcement());
    std::this_thread::sleep_for(long_wait);
    ASSERT_EQ(write(terminal.master, "exit\n", 5), 5);
    EXPECT_EQ(child.output().wait_for_end(), reply.announcement() + reply.echo("exit") + reply.stopping());
    expect_no_spin(child);
    close(terminal.master);
}

// Ctrl-D on a live terminal ends the input however the child's writes
// fare: here they go to another terminal, whose other side has closed, so
// that each fails with EIO, the error of a terminal that has hung up.
TEST(ChildPosix, EndsItsInputAtCtrlDWhileItsOutputTerminalHasHungUp) {
    const Terminal input = open_terminal();
    const Terminal output = open_terminal();
    close(output.master);
    ASSERT_EQ(write(output.slave, "x", 1), -1);
    ASSERT_EQ(errno, EIO);
    test::ChildOptions options;
    options.input_descriptor = input.slave;
    options.output_descriptor = output.slave;
    ChildProcess child(options);
    close(input.slave);
    close(output.slave);
    ASSERT_EQ(write(input.master, "hello\n\x04", 7), 7);
    EXPECT_EQ(child.error().wait_for_end(), reply.error_line());
    EXPECT_EQ(child.wait(), 0);
    close(input.master);
}

// A terminal in non-canonical mode with VMIN 0 gives a read of no bytes once
// its time has passed without input, which the child, like any program,
// takes for the end of its input.
TEST(ChildPosix, EndsItsInputWhenARawTerminalsReadTimesOut) {
    const Terminal terminal = open_terminal(false);
    const pid_t pid = start_on_terminal(terminal);
    const std::string expected = reply.error_line() + reply.announcement() + reply.stopping();
    EXPECT_EQ(read_terminal(terminal.master, expected.size()), expected);
    EXPECT_EQ(exit_status(pid), 0);
    close(terminal.master);
}

}  // namespace
