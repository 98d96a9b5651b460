#include "child_process.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

const std::string_view child_newline = "\n";

namespace native {

namespace {

struct Pipe {
    int read_end;
    int write_end;
};

Pipe make_pipe() {
    int ends[2];
    // Close-on-exec as soon as made; children are started from one thread
    // only, so no other start can come between pipe and fcntl.
    if (pipe(ends) != 0 || fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    return {ends[0], ends[1]};
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The child's end goes to target, or target is closed when the child is to
// start without that stream.
void give_child(posix_spawn_file_actions_t& actions, int fd, int target, bool without) {
    if (without) {
        posix_spawn_file_actions_addclose(&actions, target);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    }
}

}  // namespace

// The emulator's command as C strings, from the build; none by default.
#ifndef ECHO_CHILD_EMULATOR
#define ECHO_CHILD_EMULATOR
#endif

std::vector<std::string> command(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{ECHO_CHILD_EMULATOR};
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

Spawned spawn(const std::string& program, const ChildOptions& options) {
    // The parent keeps writing after the child has stopped reading.
    std::signal(SIGPIPE, SIG_IGN);

    const Pipe input = make_pipe();
    const Pipe output = make_pipe();
    const Pipe error = make_pipe();
    if (options.nonblocking_input) set_nonblocking(input.read_end);
    if (options.nonblocking_output) set_nonblocking(output.write_end);
    if (options.output_pipe_size) {
#ifdef F_SETPIPE_SZ
        if (fcntl(output.write_end, F_SETPIPE_SZ, *options.output_pipe_size) != *options.output_pipe_size)
#endif
            throw std::runtime_error("cannot set the size of the output pipe");
    }

    // The parent's own read end, closed on exec.
    const bool without_input_pipe = options.without_input || !options.input_file.empty() || options.input_descriptor;
    const std::intptr_t input_watch =
        options.input_watched && !without_input_pipe ? fcntl(input.read_end, F_DUPFD_CLOEXEC, 0) : no_pipe;
    if (options.input_watched && !without_input_pipe && input_watch < 0) {
        throw std::runtime_error("cannot keep a read end of the input pipe");
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input_descriptor) {
        posix_spawn_file_actions_adddup2(&actions, *options.input_descriptor, STDIN_FILENO);
    } else if (options.input_file.empty()) {
        give_child(actions, input.read_end, STDIN_FILENO, options.without_input);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.input_file.c_str(), O_RDONLY, 0);
    }
    if (options.output_descriptor) {
        posix_spawn_file_actions_adddup2(&actions, *options.output_descriptor, STDOUT_FILENO);
    } else if (options.output_file.empty()) {
        give_child(actions, output.write_end, STDOUT_FILENO, options.without_output);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    give_child(actions, options.error_into_output ? output.write_end : error.write_end, STDERR_FILENO,
               options.without_error);

    // Limits reach the child alone through a shell that sets them on itself
    // and then becomes the child: posix_spawn sets no limits, and setting one
    // here would limit the parent itself.
    std::string limits;
    if (options.file_size_limit_blocks) limits += "ulimit -f " + std::to_string(*options.file_size_limit_blocks) + " && ";
    if (options.stack_limit_kib) limits += "ulimit -s " + std::to_string(*options.stack_limit_kib) + " && ";
    std::vector<std::string> words;
    if (!limits.empty()) words = {"/bin/sh", "-c", limits + "exec \"$@\"", "sh"};
    words.insert(words.end(), options.runner.begin(), options.runner.end());
    const std::vector<std::string> child = command(program, options.arguments);
    words.insert(words.end(), child.begin(), child.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // A process group of its own, whose parent is in the same session, is
    // never orphaned: a stopped child in an orphaned group would be sent
    // SIGHUP as soon as any other member of that group ends.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The child starts as from a shell, not with this parent's own signal
    // set-up: SIGPIPE and SIGXFSZ at their defaults and nothing blocked, so
    // that what the tests see of a reader that has gone, or of a file at its
    // size limit, is the child's own handling.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    sigaddset(&signals, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &signals);

    pid_t pid = 0;
    char* no_variables[] = {nullptr};
    const int failed =
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), options.empty_environment ? no_variables : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input.read_end);
    ::close(output.write_end);
    ::close(error.write_end);
    if (failed != 0) throw std::runtime_error("cannot start " + program);

    auto kept = [](int fd, bool without) -> std::intptr_t {
        if (!without) return fd;
        ::close(fd);
        return no_pipe;
    };
    const bool without_output_pipe = options.without_output || !options.output_file.empty() || options.output_descriptor;
    return {pid, kept(input.write_end, without_input_pipe), kept(output.read_end, without_output_pipe),
            kept(error.read_end, options.without_error || options.error_into_output), input_watch};
}

std::size_t read(std::intptr_t pipe, char* buffer, std::size_t capacity) {
    for (;;) {
        const ssize_t count = ::read(static_cast<int>(pipe), buffer, capacity);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno != EINTR) return 0;
    }
}

std::optional<std::size_t> bytes_held(std::intptr_t pipe) {
    int count = 0;
    if (ioctl(static_cast<int>(pipe), FIONREAD, &count) != 0) return std::nullopt;
    return static_cast<std::size_t>(count);
}

bool write(std::intptr_t pipe, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(static_cast<int>(pipe), data, size);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return false;
        data += count;
        size -= static_cast<std::size_t>(count);
    }
    return true;
}

void close(std::intptr_t pipe) { ::close(static_cast<int>(pipe)); }

namespace {

// The whole of a /proc file of a thread or process; empty where there is none.
std::string proc_file(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The number that /proc/.../syscall gives a call: the kernel's, which under
// an emulator is the host's and not this program's SYS_ number.
std::optional<long> call_number(const std::string& syscall_file) {
    const std::string call = proc_file(syscall_file);
    if (call.empty() || call.rfind("running", 0) == 0) return std::nullopt;
    return std::strtol(call.c_str(), nullptr, 10);
}

// A read's number: this thread's own file, read, shows the very read that
// reads it. Nothing where /proc does not show system calls.
std::optional<long> read_call_number() { return call_number("/proc/thread-self/syscall"); }

// Whether the process or thread whose /proc directory this is sleeps:
// Linux's state S, an interruptible wait.
bool sleeps(const std::string& directory) {
    const std::string stat = proc_file(directory + "stat");
    const std::size_t name_end = stat.rfind(')');  // the name may hold anything
    return name_end != std::string::npos && stat.compare(name_end, 4, ") S ") == 0;
}

// A poll's number: a thread of this process's own polls a pipe that nothing
// is written to until its call has been seen.
std::optional<long> poll_call_number() {
    int ends[2];
    if (pipe(ends) != 0) return std::nullopt;
    std::string directory;
    std::mutex mutex;
    std::condition_variable named;
    std::thread poller([&] {
        char own[64] = {};
        const ssize_t size = readlink("/proc/thread-self", own, sizeof own - 1);
        {
            const std::lock_guard<std::mutex> lock(mutex);
            directory = size > 0 ? "/proc/" + std::string(own, static_cast<std::size_t>(size)) + "/" : "none";
        }
        named.notify_all();
        pollfd entry{ends[0], POLLIN, 0};
        while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        named.wait(lock, [&] { return !directory.empty(); });
    }
    // Its poll of one descriptor, the call's second argument: under an
    // emulator the new thread may first sleep in the emulator's own calls,
    // a futex's wait among them.
    std::optional<long> number;
    const auto deadline = std::chrono::steady_clock::now() + reply_timeout;
    while (directory != "none" && !number && std::chrono::steady_clock::now() < deadline) {
        if (sleeps(directory)) {
            std::istringstream call(proc_file(directory + "syscall"));
            std::string first, second;
            long seen = 0;
            if (call >> seen >> first >> second && second == "0x1") number = seen;
        }
        if (!number) std::this_thread::sleep_for(1ms);
    }
    const char wake = 0;
    const bool woken = ::write(ends[1], &wake, 1) == 1;
    poller.join();
    ::close(ends[0]);
    ::close(ends[1]);
    if (!woken) return std::nullopt;
    return number;
}

}  // namespace

// Once the process is in that read or poll with nothing to read and no
// signal, it cannot leave it, so the system call and the state, read one
// after the other, tell the same moment.
std::optional<Blocked> blocked(std::intptr_t process) {
    static const std::optional<long> read_number = read_call_number();
    static const std::optional<long> poll_number = read_number ? poll_call_number() : std::nullopt;
    if (!read_number || !poll_number) return std::nullopt;
    const std::string directory = "/proc/" + std::to_string(process) + "/";
    const std::string call = proc_file(directory + "syscall");
    char* arguments = nullptr;
    const long number = std::strtol(call.c_str(), &arguments, 10);
    const Blocked how = number == *read_number && std::string(arguments).rfind(" 0x0 ", 0) == 0 ? Blocked::in_read
                        : number == *poll_number                                                ? Blocked::in_poll
                                                                                                : Blocked::no;
    return how != Blocked::no && sleeps(directory) ? how : Blocked::no;
}

bool stop(std::intptr_t process, Timeout timeout) {
    const pid_t pid = static_cast<pid_t>(process);
    ::kill(pid, SIGSTOP);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t changed = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (changed == pid) return WIFSTOPPED(status);
        if (changed < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// wait4, not waitpid: its rusage gives the child's processor time on every
// POSIX system that has it, not only where /proc does.
std::optional<Ended> wait(std::intptr_t process, Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        rusage usage{};
        const pid_t done = wait4(static_cast<pid_t>(process), &status, WNOHANG, &usage);
        if (done == static_cast<pid_t>(process)) {
            auto micros = [](const timeval& t) { return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec); };
            return Ended{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                         micros(usage.ru_utime) + micros(usage.ru_stime)};
        }
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

namespace {

// The high-water mark of resident memory that a /proc status file gives.
std::optional<std::size_t> high_water_kib(const std::string& status_file) {
    std::ifstream status(status_file);
    std::string word;
    while (status >> word) {
        std::size_t kib = 0;
        if (word == "VmHWM:" && status >> kib) return kib;
    }
    return std::nullopt;
}

}  // namespace

// Linux's /proc tells; POSIX itself has no way to ask about another process
// while it runs.
bool tells_peak_memory() { return high_water_kib("/proc/self/status").has_value(); }

// The high-water mark of the process's resident memory since its exec; the
// exit's rusage would also count what it shared with the parent before that.
// Where /proc does not tell, this throws rather than give a figure that any
// memory check would pass.
std::size_t peak_memory_kib(std::intptr_t process) {
    if (const auto kib = high_water_kib("/proc/" + std::to_string(process) + "/status")) return *kib;
    throw std::runtime_error("no peak memory for process " + std::to_string(process));
}

void kill(std::intptr_t process) { ::kill(static_cast<pid_t>(process), SIGKILL); }

}  // namespace native

bool ChildProcess::suspend() { return native::stop(process_, reply_timeout); }
void ChildProcess::resume() { ::kill(static_cast<pid_t>(process_), SIGCONT); }
}  // namespace test
