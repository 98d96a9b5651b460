// Times echo_child against its baselines in one run, side by side, on this
// machine: the start-to-end cost of one run, the lockstep round trip, bulk
// throughput and the child's processor time for it at lines of 55 and of
// 1,000 bytes, each child's peak memory, the work on a long line that
// comes a byte per read, and the system calls each makes after its exec
// besides reading its input and writing its replies. Every reply is checked;
// a child that answers wrong stops the benchmark.
//
//   echo_bench ECHO_CHILD GLIBC_CHILD RAW_CHILD STDIO_CHILD FLOOR_CHILD|- [STARTS [ROUND_TRIPS [BULK_LINES]]]
//
// GLIBC_CHILD is echo_child's sources built against the system C library;
// FLOOR_CHILD answers only the start figure ("-" where there is none).

#include "child_process.hpp"
#include "expected_replies.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

using Clock = std::chrono::steady_clock;
using test::native::Spawned;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "echo_bench: %s\n", what.c_str());
    std::exit(1);
}

// Over three pipes, as the tests start it.
Spawned start(const std::string& program) { return test::native::spawn(program, {}); }

void send(const Spawned& child, const std::string& bytes) {
    if (!test::native::write(child.input, bytes.data(), bytes.size())) fail("write to child failed");
}

// Reads exactly size bytes, or to the end when size is npos.
std::string receive(std::intptr_t pipe, std::size_t size = std::string::npos) {
    std::string data(size == std::string::npos ? 65536 : size, '\0');
    std::size_t used = 0;
    while (used < size) {
        if (used == data.size()) data.resize(2 * data.size());
        const std::size_t count = test::native::read(pipe, &data[used], std::min(data.size(), size) - used);
        if (count == 0) break;
        used += count;
    }
    data.resize(used);
    return data;
}

// Reads exactly expected.size() bytes and checks them as they come, in a
// fixed buffer: the parent must not be what slows the child down.
bool receive_matching(std::intptr_t pipe, const std::string& expected) {
    static char buffer[1 << 20];
    std::size_t done = 0;
    while (done < expected.size()) {
        const std::size_t count = test::native::read(pipe, buffer, std::min(sizeof buffer, expected.size() - done));
        if (count == 0) return false;
        if (std::memcmp(buffer, expected.data() + done, count) != 0) return false;
        done += count;
    }
    return true;
}

void expect(const std::string& got, const std::string& want, const std::string& program, const char* where) {
    if (got != want) fail(program + " answered wrong in " + where);
}

constexpr test::ExpectedReplies reply("\n");

void finish(const Spawned& child, const std::string& program, const std::string& rest) {
    test::native::close(child.input);
    expect(receive(child.output), rest, program, "its last replies");
    expect(receive(child.error), reply.error_line(), program, "standard error");
    // Reaped with a wait that blocks: the harness's wait looks again every
    // millisecond, a pause that would be most of the start figure.
    const pid_t pid = static_cast<pid_t>(child.process);
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(program + " did not end with status 0");
    test::native::close(child.output);
    test::native::close(child.error);
}

// Microseconds for one whole run of each program: start, the announcement,
// "Exit", the end. The programs take turns run by run, so that what the
// machine does meanwhile falls on all of them alike.
std::vector<double> time_starts(const std::vector<std::string>& programs, int count) {
    const std::string whole_run = reply.announcement() + reply.echo("Exit") + reply.stopping();
    std::vector<double> micros(programs.size());
    for (int i = 0; i < count; ++i) {
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const auto begin = Clock::now();
            const Spawned child = start(programs[p]);
            send(child, "Exit\n");
            finish(child, programs[p], whole_run);
            micros[p] += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        }
    }
    for (double& total : micros) total /= count;
    return micros;
}

// Microseconds from sending one line to having its whole reply, for each
// program; all of them run at once and take turns line by line.
std::vector<double> time_round_trips(const std::vector<std::string>& programs, int count) {
    std::vector<Spawned> children;
    for (const std::string& program : programs) {
        children.push_back(start(program));
        expect(receive(children.back().output, reply.announcement().size()), reply.announcement(), program,
               "its announcement");
    }
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("round trip " + std::to_string(i));
    std::vector<double> micros(programs.size());
    for (const std::string& line : lines) {
        const std::string sent = line + "\n";
        const std::string answer = reply.echo(line);
        for (std::size_t p = 0; p < programs.size(); ++p) {
            const auto begin = Clock::now();
            send(children[p], sent);
            expect(receive(children[p].output, answer.size()), answer, programs[p], "a round trip");
            micros[p] += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        }
    }
    for (std::size_t p = 0; p < programs.size(); ++p) {
        send(children[p], "Exit\n");
        finish(children[p], programs[p], reply.echo("Exit") + reply.stopping());
        micros[p] /= count;
    }
    return micros;
}

struct Bulk {
    double megabytes_per_second;  // of input
    double child_cpu_ms;          // user and system, the child's whole run
    std::size_t peak_memory_kib;
};

// The processor time, user and system, of the children reaped so far.
double children_cpu_ms() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Many lines of line_size bytes, the line feed included, written as fast as
// the pipe takes them.
Bulk time_bulk(const std::string& program, int count, std::size_t line_size) {
    std::string input;
    std::string expected;
    std::string filler;
    while (filler.size() < line_size) filler += " bulk line of fifty-four bytes and then a LF";
    for (int i = 0; i < count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%010d", i);
        const std::string line = (number + filler).substr(0, line_size - 1);
        input += line;
        input += '\n';
        expected += reply.echo(line);
    }
    if (input.size() != line_size * static_cast<unsigned>(count)) fail("bulk lines are not of their size");
    const double cpu_before = children_cpu_ms();
    const Spawned child = start(program);
    expect(receive(child.output, reply.announcement().size()), reply.announcement(), program, "its announcement");
    const auto begin = Clock::now();
    std::thread writer([&] { send(child, input); });
    const bool matched = receive_matching(child.output, expected);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    writer.join();
    if (!matched) fail(program + " answered wrong in the bulk replies");
    const std::size_t memory = test::native::tells_peak_memory() ? test::native::peak_memory_kib(child.process) : 0;
    send(child, "Exit\n");
    finish(child, program, reply.echo("Exit") + reply.stopping());
    return {static_cast<double>(input.size()) / 1e6 / seconds, children_cpu_ms() - cpu_before, memory};
}

#ifdef __linux__
// Milliseconds of user processor time the child takes for a line of 64 KiB,
// its line feed included, that comes a byte per read: each byte is sent once
// the child has taken the one before (Linux tells from either end of a pipe
// what it holds). User time is the child's own work on the pieces of a
// growing line; the system's part, a read per byte, is alike for every child.
// Nothing where this cannot be told.
std::optional<double> line_in_byte_reads_ms(const std::string& program) {
    const std::string text(64 * 1024 - 1, 'b');
    const Spawned child = start(program);
    expect(receive(child.output, reply.announcement().size()), reply.announcement(), program, "its announcement");
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    for (const char byte : text + "\n") {
        send(child, std::string(1, byte));
        int waiting = 1;
        while (waiting > 0) {
            if (ioctl(static_cast<int>(child.input), FIONREAD, &waiting) != 0) fail("FIONREAD failed on a pipe");
        }
    }
    expect(receive(child.output, reply.echo(text).size()), reply.echo(text), program, "a line that came a byte a read");
    send(child, "Exit\n");
    finish(child, program, reply.echo("Exit") + reply.stopping());
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(after.ru_utime) - ms(before.ru_utime);
}
#else
std::optional<double> line_in_byte_reads_ms(const std::string&) { return std::nullopt; }
#endif

// The system calls that a child makes from its exec to its end, one whole
// run with these lines, other than reads of standard input and writes to
// standard output and error: by name, how often. Nothing where they cannot
// be counted (not Linux, a child under an emulator, no ptrace allowed).
using SystemCalls = std::map<std::string, int>;

#ifdef __linux__
std::string system_call_name(long number) {
    static const std::map<long, const char*> names = {
        {SYS_read, "read"}, {SYS_write, "write"}, {SYS_brk, "brk"}, {SYS_munmap, "munmap"},
        {SYS_mprotect, "mprotect"}, {SYS_rt_sigaction, "rt_sigaction"}, {SYS_rt_sigprocmask, "rt_sigprocmask"},
        {SYS_set_tid_address, "set_tid_address"}, {SYS_set_robust_list, "set_robust_list"},
        {SYS_prlimit64, "prlimit64"}, {SYS_exit_group, "exit_group"}, {SYS_getrandom, "getrandom"},
        {SYS_ppoll, "ppoll"}, {SYS_openat, "openat"}, {SYS_close, "close"}, {SYS_ioctl, "ioctl"},
        {SYS_readlinkat, "readlinkat"}, {SYS_uname, "uname"}, {SYS_fstat, "fstat"},
        // 32-bit targets map memory with mmap2 and take a file's status with
        // fstatat64 or statx, in place of 64-bit targets' mmap and newfstatat.
#ifdef SYS_mmap
        {SYS_mmap, "mmap"},
#endif
#ifdef SYS_mmap2
        {SYS_mmap2, "mmap2"},
#endif
#ifdef SYS_newfstatat
        {SYS_newfstatat, "newfstatat"},
#endif
#ifdef SYS_fstatat64
        {SYS_fstatat64, "fstatat64"},
#endif
#ifdef SYS_fstat64
        {SYS_fstat64, "fstat64"},
#endif
#ifdef SYS_statx
        {SYS_statx, "statx"},
#endif
#ifdef SYS_rseq
        {SYS_rseq, "rseq"},
#endif
#ifdef SYS_arch_prctl
        {SYS_arch_prctl, "arch_prctl"},
#endif
#ifdef SYS_poll
        {SYS_poll, "poll"},
#endif
#ifdef SYS_readlink
        {SYS_readlink, "readlink"},
#endif
#ifdef SYS_access
        {SYS_access, "access"},
#endif
#ifdef SYS_pread64
        {SYS_pread64, "pread64"},
#endif
    };
    const auto found = names.find(number);
    return found != names.end() ? found->second : "system call " + std::to_string(number);
}

std::optional<SystemCalls> system_calls_after_exec(const std::string& program, const std::vector<std::string>& lines) {
    if (test::native::command(program, {}).size() != 1) return std::nullopt;
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) fail("pipe2 failed");
    // All of the input and all of the replies fit the pipes, so that the
    // tracer can let the child run to its end before reading.
    std::string input;
    std::string expected = reply.announcement();
    for (const std::string& line : lines) {
        input += line + "\n";
        expected += reply.echo(line);
    }
    expected += reply.stopping();
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) execv(argv[0], argv);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) fail("write to child failed");
    close(in[1]);

    SystemCalls calls;
    bool traced = false;
    int status = 0;
    // The first stop is the SIGTRAP after a successful exec.
    if (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP &&
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0) {
        traced = true;
        int signal_to_pass = 0;
        while (ptrace(PTRACE_SYSCALL, pid, nullptr, signal_to_pass) == 0 && waitpid(pid, &status, 0) == pid &&
               WIFSTOPPED(status)) {
            signal_to_pass = 0;
            if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                signal_to_pass = WSTOPSIG(status);
                continue;
            }
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) traced = false;
            if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
            const long number = static_cast<long>(info.entry.nr);
            const auto fd = info.entry.args[0];
            const bool protocol = (number == SYS_read && fd == 0) || (number == SYS_write && (fd == 1 || fd == 2));
            if (!protocol) ++calls[system_call_name(number)];
        }
    }
    if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string replies = receive(out[0]);
    close(out[0]);
    close(err[0]);
    if (!traced) return std::nullopt;
    if (replies != expected) fail(program + " answered wrong while its system calls were counted");
    return calls;
}
#else
std::optional<SystemCalls> system_calls_after_exec(const std::string&, const std::vector<std::string>&) {
    return std::nullopt;
}
#endif

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s ECHO_CHILD GLIBC_CHILD RAW_CHILD STDIO_CHILD FLOOR_CHILD|- [STARTS [ROUND_TRIPS [BULK_LINES]]]\n",
                     argv[0]);
        return 2;
    }
    enum { echo_child, glibc, raw, stdio, floor_child, children };
    const char* const names[children] = {"echo_child", "echo_child glibc", "raw C", "stdio C", "floor"};
    const bool has_floor = std::string(argv[5]) != "-";
    const int measured = has_floor ? children : floor_child;
    const int starts = argc > 6 ? std::atoi(argv[6]) : 500;
    const int round_trips = argc > 7 ? std::atoi(argv[7]) : 20000;
    const int bulk_lines = argc > 8 ? std::atoi(argv[8]) : 1000000;
    constexpr int rounds = 5;

    // Rounds take turns between the children, and within a round the starts
    // alternate run by run and the round trips line by line, so that a busy
    // moment of the machine falls on all of them alike; each figure is the
    // median round. The floor answers only the start.
    std::vector<std::vector<double>> start_us(children), trip_us(children), bulk_mbs(children), bulk_cpu_ms(children),
        long_mbs(children), long_cpu_ms(children), byte_reads_ms(children);
    std::vector<std::size_t> memory(children);
    const std::vector<std::string> programs(argv + 1, argv + 1 + measured);
    const std::vector<std::string> echoing(argv + 1, argv + 1 + floor_child);
    for (int round = 0; round < rounds; ++round) {
        const std::vector<double> round_starts = time_starts(programs, starts);
        for (int c = 0; c < measured; ++c) start_us[c].push_back(round_starts[c]);
        const std::vector<double> round_trip_us = time_round_trips(echoing, round_trips);
        for (int c = 0; c < floor_child; ++c) trip_us[c].push_back(round_trip_us[c]);
        // One child after another, each round beginning with the next one.
        for (int turn = 0; turn < floor_child; ++turn) {
            const int c = (round + turn) % floor_child;
            const Bulk bulk = time_bulk(argv[1 + c], bulk_lines, 55);
            bulk_mbs[c].push_back(bulk.megabytes_per_second);
            bulk_cpu_ms[c].push_back(bulk.child_cpu_ms);
            memory[c] = std::max(memory[c], bulk.peak_memory_kib);
            // The stdio child cuts lines longer than its buffer.
            if (c == stdio) continue;
            // As many bytes again in lines of 1,000 bytes.
            const Bulk long_bulk = time_bulk(argv[1 + c], bulk_lines * 55 / 1000, 1000);
            long_mbs[c].push_back(long_bulk.megabytes_per_second);
            long_cpu_ms[c].push_back(long_bulk.child_cpu_ms);
            if (const auto ms = line_in_byte_reads_ms(argv[1 + c])) byte_reads_ms[c].push_back(*ms);
        }
    }
    const std::vector<std::string> lines_counted = {"one", "two", "Exit"};
    std::vector<std::optional<SystemCalls>> calls(children);
    for (int c = 0; c < measured; ++c) {
        calls[c] = system_calls_after_exec(argv[1 + c], c == floor_child ? std::vector<std::string>{"Exit"} : lines_counted);
    }

    double s[children] = {}, t[children] = {}, b[children] = {}, bc[children] = {}, lb[children] = {}, lc[children] = {},
           l[children] = {};
    for (int c = 0; c < measured; ++c) {
        s[c] = median(start_us[c]);
        if (c == floor_child) continue;
        t[c] = median(trip_us[c]);
        b[c] = median(bulk_mbs[c]);
        bc[c] = median(bulk_cpu_ms[c]);
        if (!long_mbs[c].empty()) {
            lb[c] = median(long_mbs[c]);
            lc[c] = median(long_cpu_ms[c]);
        }
        if (!byte_reads_ms[c].empty()) l[c] = median(byte_reads_ms[c]);
    }
    const bool tells_byte_reads = !byte_reads_ms[echo_child].empty();
    const bool tells_memory = test::native::tells_peak_memory();
    std::printf("%d starts, %d round trips, %d bulk lines of 55 bytes and %d of 1,000; median of %d rounds\n\n", starts,
                round_trips, bulk_lines, bulk_lines * 55 / 1000, rounds);

    std::printf("| figure |");
    for (int c = 0; c < measured; ++c) std::printf(" %s |", names[c]);
    std::printf("\n|---|");
    for (int c = 0; c < measured; ++c) std::printf("---:|");
    std::printf("\n| start to end, us (lower is better) |");
    for (int c = 0; c < measured; ++c) std::printf(" %.1f |", s[c]);
    std::printf("\n| round trip, us (lower is better) |");
    for (int c = 0; c < floor_child; ++c) std::printf(" %.2f |", t[c]);
    if (has_floor) std::printf(" |");
    std::printf("\n| bulk, MB/s of input (higher is better) |");
    for (int c = 0; c < floor_child; ++c) std::printf(" %.0f |", b[c]);
    if (has_floor) std::printf(" |");
    std::printf("\n| bulk, child CPU ms (lower is better) |");
    for (int c = 0; c < floor_child; ++c) std::printf(" %.0f |", bc[c]);
    if (has_floor) std::printf(" |");
    std::printf("\n| bulk of 1,000-byte lines, MB/s of input (higher is better) |");
    for (int c = 0; c < floor_child; ++c) std::printf(c == stdio ? " |" : " %.0f |", lb[c]);
    if (has_floor) std::printf(" |");
    std::printf("\n| bulk of 1,000-byte lines, child CPU ms (lower is better) |");
    for (int c = 0; c < floor_child; ++c) std::printf(c == stdio ? " |" : " %.0f |", lc[c]);
    if (has_floor) std::printf(" |");
    if (tells_memory) {
        std::printf("\n| peak memory, KiB (lower is better) |");
        for (int c = 0; c < floor_child; ++c) std::printf(" %zu |", memory[c]);
        if (has_floor) std::printf(" |");
    }
    if (tells_byte_reads) {
        std::printf("\n| a 64 KiB line in 1-byte reads, user ms (lower is better) |");
        for (int c = 0; c < floor_child; ++c) {
            if (c == stdio) {
                std::printf(" |");
            } else {
                std::printf(" %.1f |", l[c]);
            }
        }
        if (has_floor) std::printf(" |");
    }
    std::printf("\n| system calls after exec, not protocol reads or writes |");
    for (int c = 0; c < measured; ++c) {
        int total = 0;
        if (calls[c]) {
            for (const auto& call : *calls[c]) total += call.second;
            std::printf(" %d |", total);
        } else {
            std::printf(" not counted |");
        }
    }

    std::printf("\n\n| ratio | one run | target |\n|---|---:|---|\n");
    if (has_floor) std::printf("| start: echo_child / floor | %.3f | at most 1.1 |\n", s[echo_child] / s[floor_child]);
    std::printf("| start: echo_child / echo_child glibc | %.3f | |\n", s[echo_child] / s[glibc]);
    std::printf("| round trip: echo_child / raw C | %.3f | at most 1.05 |\n", t[echo_child] / t[raw]);
    std::printf("| bulk: echo_child / echo_child glibc | %.3f | at least 0.95 |\n", b[echo_child] / b[glibc]);
    std::printf("| bulk: echo_child / raw C | %.3f | at least 1 |\n", b[echo_child] / b[raw]);
    std::printf("| bulk: echo_child / stdio C | %.1f | at least 20 |\n", b[echo_child] / b[stdio]);
    std::printf("| bulk child CPU: echo_child / raw C | %.3f | at most 1.05 |\n", bc[echo_child] / bc[raw]);
    std::printf("| bulk of 1,000-byte lines: echo_child / raw C | %.3f | at least 0.95 |\n", lb[echo_child] / lb[raw]);
    std::printf("| bulk of 1,000-byte lines child CPU: echo_child / raw C | %.3f | at most 1.05 |\n",
                lc[echo_child] / lc[raw]);
    if (tells_byte_reads) {
        std::printf("| 64 KiB line in 1-byte reads: echo_child / raw C | %.3f | at most 1 |\n", l[echo_child] / l[raw]);
    }
    if (tells_memory) {
        std::printf("| peak memory: echo_child / echo_child glibc | %.3f | at most 1 |\n",
                    static_cast<double>(memory[echo_child]) / static_cast<double>(memory[glibc]));
    }

    std::printf("\nSystem calls after exec, besides reading standard input and writing replies, in a run of \"one\", \"two\"\n"
                "and \"Exit\" (the floor: \"Exit\" alone):\n\n");
    for (int c = 0; c < measured; ++c) {
        std::printf("- %s:", names[c]);
        if (!calls[c]) std::printf(" not counted here (not Linux, an emulator, or no ptrace)");
        for (const auto& call : calls[c].value_or(SystemCalls{})) std::printf(" %s x%d", call.first.c_str(), call.second);
        std::printf("\n");
    }
    return 0;
} catch (const std::exception& failure) {
    fail(failure.what());
}
