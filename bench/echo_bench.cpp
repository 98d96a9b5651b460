// Times echo_child against two baselines in one run, side by side, on this
// machine: the start-to-end cost of one run, the lockstep round trip and
// bulk throughput, and each child's peak memory. Every reply is checked; a
// child that answers wrong stops the benchmark.
//
//   echo_bench ECHO_CHILD RAW_CHILD STDIO_CHILD [STARTS [ROUND_TRIPS [BULK_LINES]]]

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "echo_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Child {
    pid_t pid;
    int input;   // the parent's ends
    int output;
    int error;
};

Child start(const std::string& program) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) fail("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) fail("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    return {pid, in[1], out[0], err[0]};
}

void send(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("write to child failed");
        done += static_cast<std::size_t>(n);
    }
}

// Reads exactly size bytes, or to the end when size is npos.
std::string receive(int fd, std::size_t size = std::string::npos) {
    std::string data(size == std::string::npos ? 65536 : size, '\0');
    std::size_t used = 0;
    while (used < size) {
        if (used == data.size()) data.resize(2 * data.size());
        const ssize_t n = read(fd, &data[used], std::min(data.size(), size) - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    data.resize(used);
    return data;
}

// Reads exactly expected.size() bytes and checks them as they come, in a
// fixed buffer: the parent must not be what slows the child down.
bool receive_matching(int fd, const std::string& expected) {
    static char buffer[1 << 20];
    std::size_t done = 0;
    while (done < expected.size()) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, expected.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (std::memcmp(buffer, expected.data() + done, static_cast<std::size_t>(n)) != 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void expect(const std::string& got, const std::string& want, const std::string& program, const char* where) {
    if (got != want) fail(program + " answered wrong in " + where);
}

std::size_t peak_memory_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    std::size_t kib = 0;
    while (status >> word) {
        if (word == "VmHWM:") status >> kib;
    }
    return kib;
}

const std::string announcement = "argc=1\nExit to exit\n";
std::string echo(const std::string& text) { return "Child echoing [" + text + "]\n"; }
const std::string stopping = "Child stopping\n";

void finish(const Child& child, const std::string& program, const std::string& rest) {
    close(child.input);
    expect(receive(child.output), rest, program, "its last replies");
    expect(receive(child.error), "stderr output\n", program, "standard error");
    int status = 0;
    waitpid(child.pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(program + " did not end with status 0");
    close(child.output);
    close(child.error);
}

// Microseconds for one whole run: start, the announcement, "Exit", the end.
double time_starts(const std::string& program, int count) {
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        const Child child = start(program);
        send(child.input, "Exit\n");
        finish(child, program, announcement + echo("Exit") + stopping);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / count;
}

// Microseconds from sending one line to having its whole reply.
double time_round_trips(const std::string& program, int count) {
    const Child child = start(program);
    expect(receive(child.output, announcement.size()), announcement, program, "its announcement");
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("round trip " + std::to_string(i));
    const auto begin = Clock::now();
    for (const std::string& line : lines) {
        send(child.input, line + "\n");
        const std::string reply = echo(line);
        expect(receive(child.output, reply.size()), reply, program, "a round trip");
    }
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / count;
    send(child.input, "Exit\n");
    finish(child, program, echo("Exit") + stopping);
    return micros;
}

struct Bulk {
    double megabytes_per_second;  // of input
    std::size_t peak_memory_kib;
};

// Many 55-byte lines, written as fast as the pipe takes them.
Bulk time_bulk(const std::string& program, int count) {
    std::string input;
    std::string expected;
    for (int i = 0; i < count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%010d bulk line of fifty-four bytes and then a LF", i);
        input += line;
        input += '\n';
        expected += echo(line);
    }
    if (input.size() != 55u * static_cast<unsigned>(count)) fail("bulk lines are not 55 bytes");
    const Child child = start(program);
    expect(receive(child.output, announcement.size()), announcement, program, "its announcement");
    const auto begin = Clock::now();
    std::thread writer([&] { send(child.input, input); });
    const bool matched = receive_matching(child.output, expected);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    writer.join();
    if (!matched) fail(program + " answered wrong in the bulk replies");
    const std::size_t memory = peak_memory_kib(child.pid);
    send(child.input, "Exit\n");
    finish(child, program, echo("Exit") + stopping);
    return {static_cast<double>(input.size()) / 1e6 / seconds, memory};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ECHO_CHILD RAW_CHILD STDIO_CHILD [STARTS [ROUND_TRIPS [BULK_LINES]]]\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> programs = {argv[1], argv[2], argv[3]};
    const int starts = argc > 4 ? std::atoi(argv[4]) : 500;
    const int round_trips = argc > 5 ? std::atoi(argv[5]) : 20000;
    const int bulk_lines = argc > 6 ? std::atoi(argv[6]) : 1000000;
    constexpr int rounds = 5;

    // Rounds take turns between the children, so that a busy moment of the
    // machine falls on all of them alike; each figure is the median round.
    std::vector<std::vector<double>> start_us(3), trip_us(3), bulk_mbs(3);
    std::vector<std::size_t> memory(3);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t c = 0; c < programs.size(); ++c) {
            start_us[c].push_back(time_starts(programs[c], starts));
            trip_us[c].push_back(time_round_trips(programs[c], round_trips));
            const Bulk bulk = time_bulk(programs[c], bulk_lines);
            bulk_mbs[c].push_back(bulk.megabytes_per_second);
            memory[c] = std::max(memory[c], bulk.peak_memory_kib);
        }
    }

    const double s[3] = {median(start_us[0]), median(start_us[1]), median(start_us[2])};
    const double t[3] = {median(trip_us[0]), median(trip_us[1]), median(trip_us[2])};
    const double b[3] = {median(bulk_mbs[0]), median(bulk_mbs[1]), median(bulk_mbs[2])};
    std::printf("%d starts, %d round trips, %d bulk lines of 55 bytes; median of %d rounds\n\n", starts, round_trips,
                bulk_lines, rounds);
    std::printf("| figure | echo_child | raw C | stdio C | echo_child / raw C | echo_child / stdio C |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    std::printf("| start to end, us (lower is better) | %.1f | %.1f | %.1f | %.3f | %.3f |\n", s[0], s[1], s[2],
                s[0] / s[1], s[0] / s[2]);
    std::printf("| round trip, us (lower is better) | %.2f | %.2f | %.2f | %.3f | %.3f |\n", t[0], t[1], t[2],
                t[0] / t[1], t[0] / t[2]);
    std::printf("| bulk, MB/s of input (higher is better) | %.0f | %.0f | %.0f | %.3f | %.1f |\n", b[0], b[1], b[2],
                b[0] / b[1], b[0] / b[2]);
    std::printf("| peak memory, KiB (lower is better) | %zu | %zu | %zu | %.3f | %.3f |\n", memory[0], memory[1],
                memory[2], static_cast<double>(memory[0]) / static_cast<double>(memory[1]),
                static_cast<double>(memory[0]) / static_cast<double>(memory[2]));
    return 0;
}
