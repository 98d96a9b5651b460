// What only a Windows parent hands its child: pipes in PIPE_NOWAIT mode read
// by polling, the write-only end of a named pipe, message-mode pipes, a read
// cancelled under the child, and command-line words the C runtime could
// take for file patterns.

#include "child_process.hpp"
#include "child_process_win32.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// A named pipe whose server end goes to the child, with the given open mode
// and pipe mode; the parent holds the client end, opened with the access
// that the server end's direction leaves it.
PipeEnds named_pipe(const char* name, DWORD open_mode, DWORD pipe_mode) {
    const std::string path = "\\\\.\\pipe\\echo_child_test_" + std::string(name) + "_" +
                             std::to_string(GetCurrentProcessId());
    SECURITY_ATTRIBUTES attributes = inheritable();
    OwnedHandle server(CreateNamedPipeA(path.c_str(), open_mode, pipe_mode, 1, 4096, 4096, 0, &attributes));
    if (server.get() == INVALID_HANDLE_VALUE) return {};
    const DWORD client_access = (open_mode & PIPE_ACCESS_DUPLEX) == PIPE_ACCESS_OUTBOUND ? GENERIC_READ : GENERIC_WRITE;
    OwnedHandle client(CreateFileA(path.c_str(), client_access, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (client.get() == INVALID_HANDLE_VALUE) return {};
    if (!ConnectNamedPipe(server.get(), nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return {};
    return {std::move(client), std::move(server)};
}

// How the parent takes the child's output.
struct Reader {
    // Asks PeekNamedPipe what is there and reads just that, as a polling
    // loop does; otherwise each read waits for bytes.
    bool polls = false;
    DWORD piece = 65536;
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

// Hands the bytes to the child as one write each, pausing between them; an
// empty write is made too.
void write_each(HANDLE pipe, const std::vector<std::string>& writes, std::chrono::milliseconds pause) {
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(pause);
        DWORD count = 0;
        if (!WriteFile(pipe, writes[i].data(), static_cast<DWORD>(writes[i].size()), &count, nullptr)) return;
    }
}

struct Outcome {
    std::string output;
    std::string error;
    std::optional<DWORD> status;  // nothing when the child had to be killed
};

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
            TerminateProcess(child_.hProcess, 1);
            WaitForSingleObject(child_.hProcess, INFINITE);
            CloseHandle(child_.hProcess);
            CloseHandle(child_.hThread);
        }
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    bool started() const { return child_.hProcess != nullptr; }
    HANDLE process() const { return child_.hProcess; }
    HANDLE main_thread() const { return child_.hThread; }
    HANDLE input() const { return input_.parent.get(); }
    HANDLE output() const { return output_.parent.get(); }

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

    // The child's exit status, or nothing when it was killed for not ending
    // in time.
    std::optional<DWORD> wait() {
        if (WaitForSingleObject(child_.hProcess, static_cast<DWORD>(test::reply_timeout.count())) != WAIT_OBJECT_0) {
            TerminateProcess(child_.hProcess, 1);
            WaitForSingleObject(child_.hProcess, INFINITE);
            return std::nullopt;
        }
        DWORD status = 0;
        GetExitCodeProcess(child_.hProcess, &status);
        return status;
    }

private:
    PipeEnds input_;
    PipeEnds output_;
    PipeEnds error_;
    PROCESS_INFORMATION child_{};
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
// ever moves.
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

// On a message-mode pipe an empty write is a message of its own, which the
// child reads as a zero-byte read: not the end of the input.
TEST(ChildWin32, TakesAnEmptyMessageForNothing) {
    PipeEnds input =
        named_pipe("messages", PIPE_ACCESS_INBOUND, PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT);
    ASSERT_NE(input.child.get(), INVALID_HANDLE_VALUE);
    Conversation child(std::move(input), anonymous_pipe(false));
    ASSERT_TRUE(child.started());
    const Outcome outcome = child.run({"a", "", "", "b\nexit\n"}, Reader{}, 20ms);
    expect_whole_run(outcome, reply.announcement() + reply.echo("ab") + reply.echo("exit") + reply.stopping());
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

}  // namespace
