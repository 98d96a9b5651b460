// What only a Windows parent hands its child: pipes in PIPE_NOWAIT mode read
// by polling, either end of a named pipe (write-only, disconnected by its
// server, not yet connected), message-mode pipes, files opened for
// overlapped I/O, a socket, a serial port, a read cancelled under the
// child, and command-line words the C runtime could take for file patterns.

#include "child_process.hpp"
#include "child_process_win32.hpp"
#include "started_child_win32.hpp"
#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>
#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

const test::ExpectedReplies reply(test::child_newline);

using test::win32::anonymous_pipe;
using test::win32::inheritable;
using test::win32::OwnedHandle;
using test::win32::PipeEnds;

bool set_mode(HANDLE pipe, DWORD mode) { return SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr); }

std::string pipe_path(const char* name) {
    return "\\\\.\\pipe\\echo_child_test_" + std::string(name) + "_" + std::to_string(GetCurrentProcessId());
}

// The server end of a new named pipe, inheritable or not, with buffers of
// buffer_size bytes each way.
OwnedHandle pipe_server(const std::string& path, DWORD open_mode, DWORD pipe_mode, bool for_child,
                        DWORD buffer_size = 4096) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    return OwnedHandle(CreateNamedPipeA(path.c_str(), open_mode, pipe_mode, 1, buffer_size, buffer_size, 0,
                                        for_child ? &attributes : nullptr));
}

OwnedHandle pipe_client(const std::string& path, DWORD access, bool for_child) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    return OwnedHandle(CreateFileA(path.c_str(), access, 0, for_child ? &attributes : nullptr, OPEN_EXISTING, 0, nullptr));
}

// The access to a client end that the server end's direction leaves it.
DWORD client_access(DWORD open_mode) {
    switch (open_mode & PIPE_ACCESS_DUPLEX) {
    case PIPE_ACCESS_OUTBOUND:
        return GENERIC_READ;
    case PIPE_ACCESS_INBOUND:
        return GENERIC_WRITE;
    default:
        return GENERIC_READ | GENERIC_WRITE;
    }
}

enum class ChildEnd { server, client };

// A connected named pipe with the given open mode and pipe mode (of its
// server end); the child gets the end asked for, the parent the other.
PipeEnds named_pipe(const char* name, DWORD open_mode, DWORD pipe_mode, ChildEnd child_end = ChildEnd::server,
                    DWORD buffer_size = 4096) {
    const std::string path = pipe_path(name);
    OwnedHandle server = pipe_server(path, open_mode, pipe_mode, child_end == ChildEnd::server, buffer_size);
    if (server.get() == INVALID_HANDLE_VALUE) return {};
    OwnedHandle client = pipe_client(path, client_access(open_mode), child_end == ChildEnd::client);
    if (client.get() == INVALID_HANDLE_VALUE) return {};
    if (!ConnectNamedPipe(server.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return {};
    if (child_end == ChildEnd::client) return {std::move(server), std::move(client)};
    return {std::move(client), std::move(server)};
}

// How the parent takes the child's output.
struct Reader {
    // Asks PeekNamedPipe what is there and reads just that, as a polling
    // loop does; otherwise each read waits for bytes.
    bool polls = false;
    DWORD piece = 65536;
    // Pauses that make the child meet a full pipe, on purpose. Whether it
    // did is not checked: Wine's pipe, which takes a write whole or not at
    // all, is full without holding its size, so no byte count shows it.
    std::chrono::milliseconds pause_between_reads{0};
    std::chrono::milliseconds pause_before_first_read{0};
};

// Reads until the child's end of the pipe has closed.
std::string read_all(HANDLE pipe, const Reader& reader) {
    std::this_thread::sleep_for(reader.pause_before_first_read);
    std::vector<char> buffer(reader.piece);
    std::string seen;
    for (;;) {
        DWORD want = reader.piece;
        if (reader.polls) {
            DWORD available = 0;
            if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                Sleep(1);
                continue;
            }
            want = std::min(want, available);
        }
        DWORD count = 0;
        if (!ReadFile(pipe, buffer.data(), want, &count, nullptr)) break;
        seen.append(buffer.data(), count);
        std::this_thread::sleep_for(reader.pause_between_reads);
    }
    return seen;
}

// Hands the bytes to the child as one write each, pausing between them, on
// purpose: a child left with nothing to read; an empty write is made too.
void write_each(HANDLE pipe, const std::vector<std::string>& writes, std::chrono::milliseconds pause) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        DWORD count = 0;
        if (!WriteFile(pipe, writes[i].data(), static_cast<DWORD>(writes[i].size()), &count, nullptr)) return;
    }
}

// Whether the pipe holds at least this many bytes before the timeout; the
// bytes stay in it.
bool bytes_arrive(HANDLE pipe, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + test::reply_timeout;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available >= count) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(1);
    }
}

struct Outcome {
    std::string output;
    std::string error;
    std::optional<DWORD> status;  // nothing when the child had to be killed
};

// The exit status of a child process once it has ended, or nothing when it
// was killed for not ending in time.
std::optional<DWORD> wait_for_exit(HANDLE process) {
    const auto timeout = static_cast<DWORD>(test::reply_timeout.count());
    if (WaitForSingleObject(process, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(process, 1);
        EXPECT_EQ(WaitForSingleObject(process, timeout), WAIT_OBJECT_0) << "the child did not end once killed";
        return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return status;
}

// A child on pipes the test has made: the parent writes the input from one
// thread, reads the output from another and ends the child when it has not
// ended in time, which also ends both threads.
class Conversation {
public:
    Conversation(PipeEnds input, PipeEnds output, std::vector<std::string> arguments = {})
        : input_(std::move(input)), output_(std::move(output)), error_(anonymous_pipe(false)) {
        child_ = test::win32::start_child(ECHO_CHILD_PATH, arguments, input_.child.get(), output_.child.get(),
                                          error_.child.get());
        input_.child.reset();
        output_.child.reset();
        error_.child.reset();
    }
    ~Conversation() {
        if (child_.hProcess) {
            EXPECT_TRUE(test::win32::end_all(child_.job.get(), test::reply_timeout)) << "the child did not end once killed";
            CloseHandle(child_.hProcess);
            CloseHandle(child_.hThread);
        }
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    testing::AssertionResult started() const { return test::win32::started(child_); }
    HANDLE process() const { return child_.hProcess; }
    HANDLE main_thread() const { return child_.hThread; }
    HANDLE input() const { return input_.parent.get(); }
    HANDLE output() const { return output_.parent.get(); }
    HANDLE error() const { return error_.parent.get(); }

    Outcome run(const std::vector<std::string>& writes, const Reader& reader,
                std::chrono::milliseconds pause_between_writes = 0ms) {
        Outcome outcome{};
        std::thread writer([&] {
            write_each(input_.parent.get(), writes, pause_between_writes);
            input_.parent.reset();
        });
        std::thread collector([&] { outcome.output = read_all(output_.parent.get(), reader); });
        outcome.status = wait();
        writer.join();
        collector.join();
        outcome.error = read_all(error_.parent.get(), Reader{});
        return outcome;
    }

    // The processor time the running child has used so far. Its main thread
    // is its only one; Wine, unlike Windows, gives no times for another
    // process, but does for its threads.
    std::chrono::microseconds cpu_time() const {
        FILETIME created;
        FILETIME exited;
        FILETIME kernel{};
        FILETIME user{};
        GetThreadTimes(child_.hThread, &created, &exited, &kernel, &user);
        return test::win32::processor_time(kernel, user);
    }

    // Whether the child slept through half a second in which it has nothing
    // to do but wait: its processor time at most a fifth of the time that
    // passed, however long the sleep took, far above the 10 ms steps in
    // which Wine counts a thread's time and far below a spinning child's
    // share. WAITING_FOR says for what, in the failure.
    testing::AssertionResult sleeps_while_it_waits(const char* waiting_for) const {
        const auto start = std::chrono::steady_clock::now();
        const auto before = cpu_time();
        std::this_thread::sleep_for(500ms);
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(cpu_time() - before).count();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (spent < waited / 5) return testing::AssertionSuccess();
        return testing::AssertionFailure() << spent << " ms of processor time in the " << waited
                                           << " ms that passed: the child spun while it waited for " << waiting_for;
    }

    // The child's exit status, or nothing when it was killed for not ending
    // in time.
    std::optional<DWORD> wait() { return wait_for_exit(child_.hProcess); }

private:
    PipeEnds input_;
    PipeEnds output_;
    PipeEnds error_;
    test::win32::StartedChild child_{};
};

// Lines of the given count, all of them in one piece of input ended by the
// stop word, and every reply they must bring.
std::pair<std::string, std::string> many_lines(int count) {
    std::string input;
    std::string replies = reply.announcement();
    for (int i = 0; i < count; ++i) {
        const std::string line = "line " + std::to_string(i);
        input += line + "\n";
        replies += reply.echo(line);
    }
    return {input + "exit\n", replies + reply.echo("exit") + reply.stopping()};
}

void expect_whole_run(const Outcome& outcome, const std::string& replies) {
    ASSERT_TRUE(outcome.status) << "the child did not end";
    EXPECT_EQ(*outcome.status, 0u);
    EXPECT_EQ(outcome.error, reply.error_line());
    ASSERT_EQ(outcome.output.size(), replies.size());
    EXPECT_TRUE(outcome.output == replies) << "the replies differ";
}

// A 4 KiB anonymous pipe set PIPE_NOWAIT, whose parent polls it and reads
// only what is there: any room the pipe has must be used, or neither side
// ever moves. The first write the pipe refuses is a flush larger than its
// buffer; Wine's pipe takes a write whole or not at all, so the parts that
// Windows' pipe takes are fed to the offers in pipe_offers_test.cpp.
TEST(ChildWin32, FillsWhateverRoomAPolledNonBlockingPipeHas) {
    PipeEnds output = anonymous_pipe(false, 4096);
    ASSERT_TRUE(set_mode(output.child.get(), PIPE_READMODE_BYTE | PIPE_NOWAIT));
    Conversation child(anonymous_pipe(true), std::move(output));
    ASSERT_TRUE(child.started());
    const auto [input, replies] = many_lines(3000);
    Reader reader;
    reader.polls = true;
    expect_whole_run(child.run({input}, reader), replies);
}

// A parent that reads a reply only once all of it is there, and only that
// reply: whenever the pipe holds the start of a reply and less room than
// the child offers, only a smaller piece can move, or neither side ever
// does.
TEST(ChildWin32, FeedsAReaderThatTakesOnlyWholeRepliesFromANonBlockingPipe) {
    PipeEnds output = anonymous_pipe(false, 4096);
    ASSERT_TRUE(set_mode(output.child.get(), PIPE_READMODE_BYTE | PIPE_NOWAIT));
    Conversation child(anonymous_pipe(true), std::move(output));
    ASSERT_TRUE(child.started());
    // Every reply as long as the announcement: 22 bytes.
    std::string input;
    std::string replies = reply.announcement();
    for (int i = 0; i < 2000; ++i) {
        char line[8];
        std::snprintf(line, sizeof line, "%04d", i);
        input += std::string(line) + "\n";
        replies += reply.echo(line);
    }
    input += "exit\n";
    replies += reply.echo("exit") + reply.stopping();
    const std::size_t reply_size = reply.announcement().size();
    std::thread writer([&] { write_each(child.input(), {input}, 0ms); });
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + test::reply_timeout;
    char buffer[64];
    while (std::chrono::steady_clock::now() < deadline) {
        DWORD available = 0;
        if (!PeekNamedPipe(child.output(), nullptr, 0, nullptr, &available, nullptr)) break;
        const bool ended = WaitForSingleObject(child.process(), 0) == WAIT_OBJECT_0;
        if (available < reply_size && !(ended && available > 0)) {
            Sleep(1);
            continue;
        }
        DWORD count = 0;
        if (!ReadFile(child.output(), buffer, available < reply_size ? available : static_cast<DWORD>(reply_size), &count, nullptr)) break;
        seen.append(buffer, count);
    }
    const std::optional<DWORD> status = child.wait();
    writer.join();
    ASSERT_TRUE(status) << "the child did not end: " << seen.size() << " bytes arrived";
    EXPECT_EQ(*status, 0u);
    ASSERT_EQ(seen.size(), replies.size());
    EXPECT_TRUE(seen == replies) << "the replies differ";
}

// The server end of an outbound named pipe may be written but not asked
// about; set PIPE_NOWAIT and read slowly, it must still be waited out.
TEST(ChildWin32, WaitsOutTheWriteOnlyEndOfANonBlockingNamedPipe) {
    PipeEnds output = named_pipe("outbound", PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT);
    ASSERT_NE(output.child.get(), INVALID_HANDLE_VALUE);
    Conversation child(anonymous_pipe(true), std::move(output));
    ASSERT_TRUE(child.started());
    const auto [input, replies] = many_lines(1000);
    Reader reader;
    reader.piece = 512;
    reader.pause_between_reads = 1ms;
    expect_whole_run(child.run({input}, reader), replies);
}

// A named pipe made with buffers of size 0, as CreateNamedPipe allows,
// reports that size: its room must be found by offering less, never by
// offering nothing. The server end of a duplex pipe, which Windows as well
// as Wine lets the child ask about.
TEST(ChildWin32, FillsANonBlockingNamedPipeOfBufferSizeZero) {
    PipeEnds output = named_pipe("size_zero", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT,
                                 ChildEnd::server, 0);
    ASSERT_NE(output.child.get(), INVALID_HANDLE_VALUE);
    Conversation child(anonymous_pipe(true), std::move(output));
    ASSERT_TRUE(child.started());
    const auto [input, replies] = many_lines(7500);  // some 200 KB of replies
    expect_whole_run(child.run({input}, Reader{}), replies);
}

// Cancels the synchronous read the child's main thread is making, from a
// thread of the child's own, as a Ctrl+C on a console that does not end the
// process would. kernel32 sits at one address in every process, so
// CancelSynchronousIo's address here is its address in the child. True once
// a read was cancelled.
bool cancel_read(HANDLE process, HANDLE main_thread) {
    HANDLE thread_in_child = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), main_thread, process, &thread_in_child, THREAD_TERMINATE, FALSE, 0)) {
        return false;
    }
    const auto cancel = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CancelSynchronousIo")));
    OwnedHandle canceller(CreateRemoteThread(process, nullptr, 0, cancel, thread_in_child, 0, nullptr));
    DWORD cancelled = FALSE;
    if (canceller.get() && WaitForSingleObject(canceller.get(), static_cast<DWORD>(test::reply_timeout.count())) == WAIT_OBJECT_0) {
        GetExitCodeThread(canceller.get(), &cancelled);
    }
    DuplicateHandle(process, thread_in_child, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
    return cancelled;
}

// A cancelled read fails with ERROR_OPERATION_ABORTED: the child reads
// again; its input has not failed.
TEST(ChildWin32, ReadsAgainAfterItsReadWasCancelled) {
    Conversation child(anonymous_pipe(true), anonymous_pipe(false));
    ASSERT_TRUE(child.started());
    // Once the announcement is there, the child has made its writes and
    // goes on to read.
    const std::size_t announced = reply.announcement().size();
    const auto deadline = std::chrono::steady_clock::now() + test::reply_timeout;
    DWORD available = 0;
    while (PeekNamedPipe(child.output(), nullptr, 0, nullptr, &available, nullptr) && available < announced &&
           std::chrono::steady_clock::now() < deadline) {
        Sleep(1);
    }
    ASSERT_EQ(available, announced);
    while (!cancel_read(child.process(), child.main_thread()) && std::chrono::steady_clock::now() < deadline) Sleep(1);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the child's read was never cancelled";
    const Outcome outcome = child.run({"after\nexit\n"}, Reader{});
    expect_whole_run(outcome, reply.announcement() + reply.echo("after") + reply.echo("exit") + reply.stopping());
}

// A long pause on a non-blocking pipe, the child's output pipe full or its
// input pipe empty: the child waits without spinning.
TEST(ChildWin32, UsesLittleTimeWhileItWaitsOnANonBlockingPipe) {
    constexpr std::chrono::milliseconds pause = 2s;
    for (const bool output_full : {true, false}) {
        SCOPED_TRACE(output_full ? "output pipe full" : "input pipe empty");
        PipeEnds input = anonymous_pipe(true);
        PipeEnds output = anonymous_pipe(false, 4096);
        ASSERT_TRUE(set_mode(output_full ? output.child.get() : input.child.get(), PIPE_READMODE_BYTE | PIPE_NOWAIT));
        Conversation child(std::move(input), std::move(output));
        ASSERT_TRUE(child.started());
        const auto [lines, replies] = many_lines(output_full ? 1000 : 0);
        Reader reader;
        reader.polls = true;
        std::vector<std::string> writes = {lines};
        if (output_full) {
            reader.pause_before_first_read = pause;
        } else {
            writes.insert(writes.begin(), "");  // the pause comes before the stop word
        }
        Outcome outcome;
        std::thread talk([&] { outcome = child.run(writes, reader, output_full ? 0ms : pause); });
        // The middle of the pause, well clear of the child's start and of
        // its work after the pause.
        std::this_thread::sleep_for(pause / 4);
        const auto before = child.cpu_time();
        std::this_thread::sleep_for(pause / 2);
        const auto spent = child.cpu_time() - before;
        talk.join();
        expect_whole_run(outcome, replies);
        EXPECT_LT(spent, pause / 10) << "the child spun: " << spent.count() << " us of processor time in "
                                     << (pause / 2).count() << " ms of waiting";
    }
}

// Words that look like file patterns are words: the C runtime must not
// expand them into the names of the files they match.
TEST(ChildWin32, CountsPatternsAsTheWordsTheyAre) {
    char temporary[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temporary), 0u);
    const std::string directory = std::string(temporary) + "echo_child_patterns_" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    const std::vector<std::string> files = {directory + "\\one.txt", directory + "\\two.txt"};
    for (const std::string& file : files) {
        FILE* created = std::fopen(file.c_str(), "w");
        ASSERT_NE(created, nullptr);
        std::fclose(created);
    }
    char previous[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(directory.c_str()));
    std::optional<std::string> output;
    {
        test::ChildOptions options;
        options.arguments = {"*", "*.txt", "one.?xt"};
        test::ChildProcess child(options);
        child.send("exit\n");
        output = child.output().wait_for_end();
        EXPECT_EQ(child.wait(), 0);
    }
    SetCurrentDirectoryA(previous);
    for (const std::string& file : files) std::remove(file.c_str());
    RemoveDirectoryA(directory.c_str());
    EXPECT_EQ(output, reply.announcement(4) + reply.echo("exit") + reply.stopping());
}

// Messages on a message-mode pipe, read as the bytes they hold: an empty
// write is a message of its own, which reaches the child as a zero-byte read,
// not the end of the input; a message longer than the room the child's
// buffer has left arrives in parts (ERROR_MORE_DATA), data, never the end or
// a failure. The child reads these pipes synchronously: an overlapped read,
// which fails with ERROR_MORE_DATA at once, is not made here.
struct MessageCase {
    const char* name;
    std::vector<std::string> messages;
    std::string replies;  // after the announcement
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class MessageModeTest : public testing::TestWithParam<MessageCase> {};

TEST_P(MessageModeTest, ReadsEveryMessageAsItsBytes) {
    const MessageCase& c = GetParam();
    PipeEnds input =
        named_pipe(c.name, PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT);
    ASSERT_NE(input.child.get(), INVALID_HANDLE_VALUE);
    Conversation child(std::move(input), anonymous_pipe(false));
    ASSERT_TRUE(child.started());
    const Outcome outcome = child.run(c.messages, Reader{}, 20ms);
    expect_whole_run(outcome, reply.announcement() + c.replies);
}

const MessageCase message_cases[] = {
    {"empty_messages", {"a", "", "", "b\nexit\n"}, reply.echo("ab") + reply.echo("exit") + reply.stopping()},
    {"long_message",  // 100,000 bytes
     {"abc", std::string(99999, 'm') + "\n", "exit\n"},
     reply.echo("abc" + std::string(99999, 'm')) + reply.echo("exit") + reply.stopping()},
};

INSTANTIATE_TEST_SUITE_P(Messages, MessageModeTest, testing::ValuesIn(message_cases), test::CaseName());

// The client end of a named pipe whose server writes, flushes and
// disconnects, as the documented server sequence goes: the disconnect
// (ERROR_PIPE_NOT_CONNECTED) is the end of the input.
TEST(ChildWin32, TakesTheServersDisconnectForTheEndOfInput) {
    PipeEnds input = named_pipe("disconnect", PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, ChildEnd::client);
    ASSERT_NE(input.child.get(), INVALID_HANDLE_VALUE);
    OwnedHandle server = std::move(input.parent);
    Conversation child(std::move(input), anonymous_pipe(false));
    ASSERT_TRUE(child.started());
    std::thread serve([&] {
        DWORD count = 0;
        WriteFile(server.get(), "one\ntwo\n", 8, &count, nullptr);
        FlushFileBuffers(server.get());
        DisconnectNamedPipe(server.get());
    });
    const Outcome outcome = child.run({}, Reader{});
    serve.join();
    expect_whole_run(outcome, reply.announcement() + reply.echo("one") + reply.echo("two") + reply.stopping());
}

struct WaitingServerCase {
    const char* name;
    bool on_input;    // else on output
    DWORD open_flags;  // FILE_FLAG_OVERLAPPED or none
    DWORD wait_mode;   // PIPE_WAIT or PIPE_NOWAIT
};

void PrintTo(const WaitingServerCase& c, std::ostream* out) { *out << c.name; }

class WaitingServerTest : public testing::TestWithParam<WaitingServerCase> {};

// The server end of a named pipe, handed over before any client has
// connected: the child waits for the client without spinning, then serves
// it.
TEST_P(WaitingServerTest, ServesTheClientThatConnectsLater) {
    const WaitingServerCase& c = GetParam();
    const std::string path = pipe_path(c.name);
    const DWORD direction = c.on_input ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND;
    OwnedHandle server = pipe_server(path, direction | c.open_flags, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | c.wait_mode, true);
    ASSERT_NE(server.get(), INVALID_HANDLE_VALUE);
    PipeEnds input = c.on_input ? PipeEnds{OwnedHandle(), std::move(server)} : anonymous_pipe(true);
    PipeEnds output = c.on_input ? anonymous_pipe(false) : PipeEnds{OwnedHandle(), std::move(server)};
    Conversation child(std::move(input), std::move(output));
    ASSERT_TRUE(child.started());

    // The window opens once the child has written its first line, on its
    // error stream, before it touches the named pipe: the processor time it
    // takes to start, which under Wine can pass the limit and on a busy
    // machine comes late, stays out.
    ASSERT_TRUE(bytes_arrive(child.error(), reply.error_line().size())) << "the child wrote no first line";
    EXPECT_TRUE(child.sleeps_while_it_waits("a client"));

    OwnedHandle client = pipe_client(path, client_access(direction), false);
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE) << "no client could connect";
    const HANDLE writer = c.on_input ? client.get() : child.input();
    const HANDLE reader = c.on_input ? child.output() : client.get();
    std::string replies;
    std::thread collector([&] { replies = read_all(reader, Reader{}); });
    write_each(writer, {"hello\nexit\n"}, 0ms);
    // The collector ends when the child's end closes, with the child.
    const std::optional<DWORD> status = child.wait();
    collector.join();
    ASSERT_TRUE(status) << "the child did not end";
    EXPECT_EQ(*status, 0u);
    EXPECT_EQ(replies, reply.announcement() + reply.echo("hello") + reply.echo("exit") + reply.stopping());
}

const WaitingServerCase waiting_server_cases[] = {
    {"input", true, 0, PIPE_WAIT},
    {"input, overlapped", true, FILE_FLAG_OVERLAPPED, PIPE_WAIT},
    {"input, non-blocking", true, 0, PIPE_NOWAIT},
    {"output", false, 0, PIPE_WAIT},
    {"output, overlapped", false, FILE_FLAG_OVERLAPPED, PIPE_WAIT},
    {"output, non-blocking", false, 0, PIPE_NOWAIT},
};

INSTANTIATE_TEST_SUITE_P(NamedPipes, WaitingServerTest, testing::ValuesIn(waiting_server_cases), test::CaseName());

std::string temporary_path(const char* name) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    return std::string(directory) + "echo_child_" + name + "_" + std::to_string(GetCurrentProcessId());
}

// Opened for overlapped I/O, as a parent may hand over a file it uses so.
OwnedHandle overlapped_file(const std::string& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    return OwnedHandle(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   &attributes, creation, FILE_FLAG_OVERLAPPED, nullptr));
}

std::string file_contents(const std::string& path) {
    std::string contents;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, file)) > 0;) contents.append(buffer, count);
        std::fclose(file);
    }
    return contents;
}

// Such a file has no position of its own: the child must keep one, over
// more than a buffer of input, and write its output at the file's end, so
// that standard output and error sharing the file stay in order.
TEST(ChildWin32, ReadsAndWritesFilesOpenedForOverlappedIo) {
    const auto [lines, replies] = many_lines(20000);  // some 200 KB of input
    const std::string input_path = temporary_path("overlapped_input");
    const std::string output_path = temporary_path("overlapped_output");
    {
        FILE* file = std::fopen(input_path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(lines.data(), 1, lines.size() - 5, file);  // without the stop word: the file's end ends it
        std::fclose(file);
    }
    const std::string replies_to_the_end = replies.substr(0, replies.size() - reply.echo("exit").size() - reply.stopping().size()) + reply.stopping();

    SCOPED_TRACE("input from the file");
    {
        Conversation child(PipeEnds{OwnedHandle(), overlapped_file(input_path, GENERIC_READ, OPEN_EXISTING)},
                           anonymous_pipe(false));
        ASSERT_TRUE(child.started());
        expect_whole_run(child.run({}, Reader{}), replies_to_the_end);
    }
    SCOPED_TRACE("output and error into one file");
    {
        OwnedHandle input = overlapped_file(input_path, GENERIC_READ, OPEN_EXISTING);
        OwnedHandle output = overlapped_file(output_path, GENERIC_WRITE, CREATE_ALWAYS);
        const test::win32::StartedChild process =
            test::win32::start_child(ECHO_CHILD_PATH, {}, input.get(), output.get(), output.get());
        ASSERT_TRUE(test::win32::started(process));
        input.reset();
        output.reset();
        const std::optional<DWORD> status = wait_for_exit(process.hProcess);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        EXPECT_TRUE(status) << "the child did not end";
        EXPECT_EQ(status.value_or(1), 0u);
        const std::string written = file_contents(output_path);
        EXPECT_EQ(written.size(), reply.error_line().size() + replies_to_the_end.size());
        EXPECT_TRUE(written == reply.error_line() + replies_to_the_end) << "the file holds other bytes";
    }
    std::remove(input_path.c_str());
    std::remove(output_path.c_str());
}

// A serial port (COM) as standard output and error: a character device
// that is no console, so the child tries WriteConsoleW on it first, which
// refuses it (on Windows as under Wine); every line must then reach the
// port as bytes. Under Wine tests/serial_port.py makes a pseudo-terminal a
// COM port for this test and collects what the port is sent into a file;
// without it the test has no port to use.
TEST(ChildWin32, WritesEveryLineToASerialPort) {
    const char* const port = std::getenv("ECHO_CHILD_TEST_SERIAL_PORT");
    const char* const capture = std::getenv("ECHO_CHILD_TEST_SERIAL_CAPTURE");
    if (!port || !capture) GTEST_SKIP() << "no serial port: tests/serial_port.py gives one and runs this test";
    SECURITY_ATTRIBUTES attributes = inheritable();
    OwnedHandle serial(CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, &attributes, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(serial.get(), INVALID_HANDLE_VALUE) << port << " cannot be opened: error " << GetLastError();
    ASSERT_EQ(GetFileType(serial.get()), static_cast<DWORD>(FILE_TYPE_CHAR));
    DWORD mode = 0;
    ASSERT_FALSE(GetConsoleMode(serial.get(), &mode)) << port << " is a console";
    PipeEnds input = anonymous_pipe(true);
    const test::win32::StartedChild process =
        test::win32::start_child(ECHO_CHILD_PATH, {}, input.child.get(), serial.get(), serial.get());
    ASSERT_TRUE(test::win32::started(process));
    input.child.reset();
    serial.reset();
    const auto [lines, replies] = many_lines(1000);
    // A lambda captures no structured binding before C++20.
    std::thread writer([&input, &lines = lines] {
        write_each(input.parent.get(), {lines}, 0ms);
        input.parent.reset();
    });
    const std::optional<DWORD> status = wait_for_exit(process.hProcess);
    writer.join();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_TRUE(status) << "the child did not end";
    EXPECT_EQ(status.value_or(1), 0u);
    // What the port was sent reaches the file a moment later.
    const std::string expected = reply.error_line() + replies;
    const auto deadline = std::chrono::steady_clock::now() + test::reply_timeout;
    std::string arrived = file_contents(capture);
    while (arrived.size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        Sleep(10);
        arrived = file_contents(capture);
    }
    EXPECT_EQ(arrived.size(), expected.size());
    EXPECT_TRUE(arrived == expected) << "the port got other bytes";
}

// A serial port as standard input, its read time-outs set so that a read
// returns at once with what is there (COMMTIMEOUTS {MAXDWORD, 0, 0}, as
// Windows documents for polling a port): a read that brings nothing is
// nothing yet, not the end. The child reads again, without spinning, until
// the stop word. tests/serial_port.py sends the port what the test puts
// into the file it names.
TEST(ChildWin32, ReadsASerialPortThatHasNothingYet) {
    const char* const port = std::getenv("ECHO_CHILD_TEST_SERIAL_PORT");
    const char* const sent = std::getenv("ECHO_CHILD_TEST_SERIAL_INPUT");
    if (!port || !sent) GTEST_SKIP() << "no serial port: tests/serial_port.py gives one and runs this test";
    SECURITY_ATTRIBUTES attributes = inheritable();
    OwnedHandle serial(CreateFileA(port, GENERIC_READ | GENERIC_WRITE, 0, &attributes, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(serial.get(), INVALID_HANDLE_VALUE) << port << " cannot be opened: error " << GetLastError();
    COMMTIMEOUTS polling{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(serial.get(), &polling)) << "error " << GetLastError();
    Conversation child(PipeEnds{OwnedHandle(), std::move(serial)}, anonymous_pipe(false));
    ASSERT_TRUE(child.started());

    // Once the announcement is there, the child reads the port, which has
    // nothing for it: the window measures that, as for a named pipe's
    // server that waits for its client.
    ASSERT_TRUE(bytes_arrive(child.output(), reply.announcement().size())) << "the child announced nothing";
    EXPECT_TRUE(child.sleeps_while_it_waits("the port, which had nothing"));

    const auto [lines, replies] = many_lines(1000);
    const std::string part = std::string(sent) + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(lines.data(), 1, lines.size(), file);
    std::fclose(file);
    ASSERT_TRUE(MoveFileA(part.c_str(), sent)) << "error " << GetLastError();
    expect_whole_run(child.run({}, Reader{}), replies);
}

// A reply whose line end falls on the 128 KiB output buffer's edge: the
// bytes before it, at it and after it arrive as they are. Read from a file,
// so that the first read fills the whole input buffer and the buffer
// fills in the middle of one read's replies.
TEST(ChildWin32, KeepsALineEndThatFallsOnTheOutputBuffersEdge) {
    // 22 bytes of announcement and 4679 replies of 28 bytes, then a reply
    // whose "]" (21 letters), CR (22) or LF (23) is the buffer's last byte.
    for (const std::size_t letters : {20, 21, 22}) {
        SCOPED_TRACE(std::to_string(letters) + " letters");
        std::string input;
        std::string replies = reply.announcement();
        for (int i = 0; i < 4679; ++i) {
            input += "aaaaaaaaaa\n";
            replies += reply.echo("aaaaaaaaaa");
        }
        for (const std::string& line : {std::string(letters, 'b'), std::string("after"), std::string("exit")}) {
            input += line + "\n";
            replies += reply.echo(line);
        }
        replies += reply.stopping();
        const std::string path = temporary_path("edge_input");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(input.data(), 1, input.size(), file);
        std::fclose(file);
        std::optional<std::string> output;
        {
            test::ChildOptions options;
            options.input_file = path;
            test::ChildProcess child(options);
            output = child.output().wait_for_end();
            EXPECT_EQ(child.wait(), 0);
        }
        std::remove(path.c_str());
        ASSERT_TRUE(output);
        ASSERT_EQ(output->size(), replies.size());
        EXPECT_TRUE(*output == replies) << "the replies differ";
    }
}

// The NUL device, a character device but no console, as a parent hands it
// for a stream it has nothing for: as input it is at its end at once, as
// output it takes everything.
TEST(ChildWin32, TakesTheNulDeviceForAnEmptyInputOrAnOutputThatTakesAll) {
    for (const bool nul_input : {true, false}) {
        SCOPED_TRACE(nul_input ? "NUL as input" : "NUL as output");
        SECURITY_ATTRIBUTES attributes = inheritable();
        OwnedHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                    OPEN_EXISTING, 0, nullptr));
        ASSERT_NE(nul.get(), INVALID_HANDLE_VALUE);
        PipeEnds input = nul_input ? PipeEnds{OwnedHandle(), std::move(nul)} : anonymous_pipe(true);
        PipeEnds output = nul_input ? anonymous_pipe(false) : PipeEnds{OwnedHandle(), std::move(nul)};
        Conversation child(std::move(input), std::move(output));
        ASSERT_TRUE(child.started());
        const Outcome outcome = child.run(nul_input ? std::vector<std::string>{} : std::vector<std::string>{"hello\nexit\n"},
                                          Reader{});
        ASSERT_TRUE(outcome.status) << "the child did not end";
        EXPECT_EQ(*outcome.status, 0u);
        EXPECT_EQ(outcome.output, nul_input ? reply.announcement() + reply.stopping() : "");
        EXPECT_EQ(outcome.error, reply.error_line());
    }
}

// A connected TCP socket as the child's standard input and output, as a
// parent that talks to its child over the network stack hands it: the
// child reads and writes it as a file (sockets are opened for overlapped
// I/O), and the parent's shutdown of its sending side is the end of input.
TEST(ChildWin32, TalksOverASocket) {
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int address_size = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &address_size), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    const SOCKET parent_end = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(connect(parent_end, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const SOCKET child_end = accept(listener, nullptr, nullptr);
    closesocket(listener);
    ASSERT_NE(child_end, INVALID_SOCKET);
    const auto child_handle = reinterpret_cast<HANDLE>(child_end);
    SetHandleInformation(child_handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PipeEnds error = anonymous_pipe(false);
    const test::win32::StartedChild process =
        test::win32::start_child(ECHO_CHILD_PATH, {}, child_handle, child_handle, error.child.get());
    closesocket(child_end);
    error.child.reset();
    ASSERT_TRUE(test::win32::started(process));
    // Every wait has its end: a child that never answers fails the test.
    const DWORD timeout = static_cast<DWORD>(test::reply_timeout.count());
    setsockopt(parent_end, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    const std::string input = "hello\nover a socket\n";
    send(parent_end, input.data(), static_cast<int>(input.size()), 0);
    shutdown(parent_end, SD_SEND);
    std::string replies;
    char buffer[4096];
    for (int count; (count = recv(parent_end, buffer, sizeof buffer, 0)) > 0;) replies.append(buffer, static_cast<std::size_t>(count));
    const std::optional<DWORD> status = wait_for_exit(process.hProcess);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    closesocket(parent_end);
    WSACleanup();
    EXPECT_TRUE(status) << "the child did not end";
    EXPECT_EQ(status.value_or(1), 0u);
    EXPECT_EQ(replies, reply.announcement() + reply.echo("hello") + reply.echo("over a socket") + reply.stopping());
    EXPECT_EQ(read_all(error.parent.get(), Reader{}), reply.error_line());
}

}  // namespace
