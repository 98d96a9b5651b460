// The cost of a PIPE_NOWAIT output pipe to echo_child, next to the floor:
// a child written to spend the least processor time on such a pipe (see
// nowait_floor_child.cpp), and, for scale, echo_child on a blocking pipe.
// A parent sends many lines at once and polls the child's output with
// PeekNamedPipe, reading just what is there, as polling parents do.
// Reports each child's processor time (its main thread, which Wine, unlike
// Windows, reports for another process) and the time to the last byte: the
// medians of runs that take turns, one of each child a round, so that the
// machine's load weighs on all alike.
//
//   echo_nowait_bench PROGRAM FLOOR_PROGRAM [LINES [ROUNDS]]

#include "fed_child.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using test::win32::anonymous_pipe;
using test::win32::PipeEnds;

// echo_child at most this many times the floor's processor time.
constexpr double most_over_floor = 1.2;

struct Figures {
    double cpu_seconds;
    double wall_seconds;
    bool complete;
};

Figures run_once(const std::string& program, const std::string& input, std::size_t expected_size, bool nonblocking) {
    PipeEnds in = anonymous_pipe(true);
    PipeEnds out = anonymous_pipe(false, 4096);
    PipeEnds err = anonymous_pipe(false);
    if (nonblocking) {
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        SetNamedPipeHandleState(out.child.get(), &mode, nullptr, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    bench::FedChild child(program, input, in, out, err);
    std::vector<char> buffer(65536);
    std::size_t received = 0;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(out.parent.get(), nullptr, 0, nullptr, &available, nullptr)) break;
        if (available == 0) {
            Sleep(1);
            continue;
        }
        DWORD count = 0;
        if (!ReadFile(out.parent.get(), buffer.data(), std::min<DWORD>(available, 65536), &count, nullptr)) break;
        received += count;
    }
    const auto end = std::chrono::steady_clock::now();
    child.wait();
    FILETIME created, exited, kernel, user;
    GetThreadTimes(child.main_thread(), &created, &exited, &kernel, &user);
    return {std::chrono::duration<double>(test::win32::processor_time(kernel, user)).count(),
            std::chrono::duration<double>(end - start).count(), received == expected_size};
}

struct Child {
    const char* name;
    std::string program;
    bool nonblocking;
    std::vector<double> cpu = {};
    std::vector<double> wall = {};
    int complete = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: echo_nowait_bench PROGRAM FLOOR_PROGRAM [LINES [ROUNDS]]\n");
        return 2;
    }
    const int lines = argc > 3 ? std::atoi(argv[3]) : 200000;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 11;
    const bench::EchoInput input = bench::echo_input(lines);
    const std::size_t expected = input.reply_size;

    std::vector<Child> children = {{"echo_child, blocking", argv[1], false},
                                   {"echo_child, PIPE_NOWAIT", argv[1], true},
                                   {"floor, PIPE_NOWAIT", argv[2], true}};
    std::printf("%d lines, %.1f MB of replies through a 4 KiB pipe, medians of %d rounds\n", lines, expected / 1e6,
                rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Child& child : children) {
            const Figures figures = run_once(child.program, input.text, expected, child.nonblocking);
            child.cpu.push_back(figures.cpu_seconds);
            child.wall.push_back(figures.wall_seconds);
            child.complete += figures.complete;
        }
    }
    const double floor_cpu = bench::median(children.back().cpu);
    for (const Child& child : children) {
        const double cpu = bench::median(child.cpu);
        const double wall = bench::median(child.wall);
        std::printf("%-24s child CPU %.3f s (%.2fx the floor)  last byte after %.3f s (%.1f MB/s)  complete %d of %d\n",
                    child.name, cpu, floor_cpu > 0 ? cpu / floor_cpu : 0.0, wall, expected / 1e6 / wall,
                    child.complete, rounds);
    }
    const double ratio = floor_cpu > 0 ? bench::median(children[1].cpu) / floor_cpu : 0.0;
    const bool all_complete = std::all_of(children.begin(), children.end(),
                                          [&](const Child& child) { return child.complete == rounds; });
    const bool within = ratio <= most_over_floor && all_complete;
    std::printf("echo_child on PIPE_NOWAIT: %.2fx the floor, at most %.1fx: %s\n", ratio, most_over_floor,
                within ? "yes" : "NO");
    return within ? 0 : 1;
}
