#pragma once

// The parent's side of a real echo_child process: pipes on its three
// standard streams, a thread collecting each of its output streams, and a
// timeout on every wait, so that a child that holds a reply back fails a
// test instead of hanging it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;
// A timeout ends a hang only. The tests' build gives the factor that makes
// room for an emulator on a loaded machine (tests/timeout_factor.cmake);
// anything else that waits on a child waits as on this machine itself.
#ifndef ECHO_CHILD_TIMEOUT_FACTOR
#define ECHO_CHILD_TIMEOUT_FACTOR 1
#endif
constexpr Timeout reply_timeout = 20s * ECHO_CHILD_TIMEOUT_FACTOR;

struct ChildOptions {
    std::vector<std::string> arguments;
    // The child starts without this stream (POSIX: the descriptor is closed;
    // Windows: the handle is invalid).
    bool without_input = false;
    bool without_output = false;
    bool without_error = false;
    // The child's standard error goes into the pipe of its standard output.
    bool error_into_output = false;
    // The child's standard input is this file, opened for reading, instead
    // of a pipe.
    std::string input_file;
    // The child's standard output is this file, made anew, instead of a pipe.
    std::string output_file;
    // The child may write files up to this many 512-byte blocks (RLIMIT_FSIZE,
    // as "ulimit -f" sets it): POSIX only.
    std::optional<unsigned> file_size_limit_blocks;
    // The child runs under this much stack (RLIMIT_STACK, as "ulimit -s"
    // sets it): POSIX only.
    std::optional<unsigned> stack_limit_kib;
    // The child's standard input or output is this open descriptor of the
    // parent's instead of a pipe: POSIX only.
    std::optional<int> input_descriptor;
    std::optional<int> output_descriptor;
    // The pipe of the child's standard output holds this many bytes (Linux's
    // F_SETPIPE_SZ); starting the child throws where that cannot be set.
    std::optional<int> output_pipe_size;
    // The child starts with no environment variables: POSIX only.
    bool empty_environment = false;
    // The words of a program that runs the child's program, as a tracer
    // does: the child's own words follow them. POSIX only.
    std::vector<std::string> runner;
    // The program the child runs, where not the one under test: another
    // build of its sources. POSIX only.
    std::string program;
    // The child's end of the pipe does not block (O_NONBLOCK, PIPE_NOWAIT).
    bool nonblocking_input = false;
    bool nonblocking_output = false;
    // The parent reads the child's output in small pieces with pauses between.
    bool slow_reader = false;
    // The parent reads nothing of the child's output until its pipe holds
    // this many bytes and, where asked, the child blocks in a poll (its pipe
    // full), and then nothing for this long.
    std::size_t output_unread_until_held = 0;
    bool output_unread_until_blocked = false;
    Timeout output_unread_for{0};
    // The parent keeps a read end of the child's input pipe of its own, to
    // see when the child has taken what was sent; a send then never fails
    // for want of a reader, so only small ones may follow the child's end.
    bool input_watched = false;
    // The parent stops reading the child's output and closes its end of that
    // pipe once this many bytes have arrived.
    std::optional<std::size_t> close_output_after;
};

// What each platform provides to ChildProcess, and to the benchmark, which
// talks to its children directly: pipe ends and processes as plain integers
// (descriptors and pids, or HANDLEs).
namespace native {
constexpr std::intptr_t no_pipe = -1;
struct Spawned {
    std::intptr_t process;
    std::intptr_t input;   // the parent's ends, no_pipe where the child has none
    std::intptr_t output;
    std::intptr_t error;
    std::intptr_t input_watch;  // the parent's read end, where input_watched
    // Windows: the job that holds the child (see win32::StartedChild), to be
    // closed once the child has ended; no_pipe elsewhere.
    std::intptr_t job = no_pipe;
};
// The words that start program with these arguments: the program's path
// first, or, where the program runs under an emulator, the emulator's
// command before it. POSIX only.
std::vector<std::string> command(const std::string& program, const std::vector<std::string>& arguments);
Spawned spawn(const std::string& program, const ChildOptions& options);
// Reads what is there, waiting for at least one byte; 0 at the end.
std::size_t read(std::intptr_t pipe, char* buffer, std::size_t capacity);
// How many bytes wait in the pipe to be read; nothing where the system does
// not tell.
std::optional<std::size_t> bytes_held(std::intptr_t pipe);
// What a process sleeps in, blocked: a read of its standard input, a poll
// (for input or for room), or neither; nothing where the system does not
// show a process's system call (Linux's /proc does).
enum class Blocked { no, in_read, in_poll };
std::optional<Blocked> blocked(std::intptr_t process);
// Waits until the process is blocked so: false when the timeout passes
// first, nothing where the system does not show it.
std::optional<bool> wait_until_blocked(std::intptr_t process, Blocked how, Timeout timeout);
// Stops the process and waits until it has stopped; false when it has ended
// instead or the timeout passes first. POSIX only.
bool stop(std::intptr_t process, Timeout timeout);
// False when the pipe has no reader any more.
bool write(std::intptr_t pipe, const char* data, std::size_t size);
void close(std::intptr_t pipe);
struct Ended {
    int status;  // 128 + signal when killed
    std::chrono::microseconds cpu_time;  // user and system, the whole life
};
// Reaps the process once it has ended; nothing when the timeout passes first.
std::optional<Ended> wait(std::intptr_t process, Timeout timeout);
// Whether this system tells the peak memory of a running process.
bool tells_peak_memory();
// Throws when the system does not tell.
std::size_t peak_memory_kib(std::intptr_t process);
void kill(std::intptr_t process);
}  // namespace native

// Bytes that arrive from one of the child's output streams.
class Capture {
public:
    void append(const char* data, std::size_t size);
    void end();
    // Waits until at least size bytes have arrived, the stream has ended or
    // the timeout has passed; returns what arrived.
    std::string wait_for(std::size_t size, Timeout timeout = reply_timeout);
    // Waits for the end of the stream; returns what arrived, or nothing when
    // the stream did not end in time.
    std::optional<std::string> wait_for_end(Timeout timeout = reply_timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string data_;
    bool ended_ = false;
};

class ChildProcess {
public:
    explicit ChildProcess(const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the child's standard input; false once it has no reader.
    bool send(std::string_view bytes);
    void close_input();
    // Waits until the child has read all that was sent (input_watched);
    // false when the timeout passes first.
    bool wait_until_input_taken(Timeout timeout = reply_timeout);
    // Waits until the child is blocked so (native::blocked): false when the
    // timeout passes first, nothing where the system does not show it.
    std::optional<bool> wait_until_blocked(native::Blocked how, Timeout timeout = reply_timeout);
    // Whether the parent's reader of the child's output saw the state it was
    // to wait for (output_unread_until_held, output_unread_until_blocked)
    // before it read.
    bool output_unread_as_asked() const { return output_unread_as_asked_; }

    Capture& output() { return output_; }
    Capture& error() { return error_; }

    // Waits for the child to end and gives its exit status (128 + signal when
    // killed); kills it and gives nothing on timeout.
    std::optional<int> wait(Timeout timeout = reply_timeout);

    // The processor time, user and system, that the child used in its whole
    // life; known once wait() has seen it end. Wine, unlike Windows, reports
    // no times for another process: zero there.
    std::optional<std::chrono::microseconds> cpu_time() const;

    // The most memory the running child has held so far; throws when the
    // system does not tell.
    std::size_t peak_memory_kib() const;

    // Stops the child, false when it has not stopped in time, and lets it go
    // on: POSIX job control, defined for POSIX only.
    bool suspend();
    void resume();

private:
    std::intptr_t process_;
    std::intptr_t input_;
    std::intptr_t input_watch_;
    std::intptr_t job_;
    std::optional<native::Ended> ended_;
    bool killed_ = false;  // by wait() on its timeout
    std::atomic<bool> output_unread_as_asked_{true};
    Capture output_;
    Capture error_;
    std::thread output_reader_;
    std::thread error_reader_;
};

// The line end of the child's output on this platform.
extern const std::string_view child_newline;

}  // namespace test
