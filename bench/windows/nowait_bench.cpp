// The cost of a PIPE_NOWAIT output pipe to echo_child, next to a blocking
// one, for the same bulk: a parent sends many lines at once and polls the
// child's output with PeekNamedPipe, reading just what is there, as
// polling parents do. Reports the child's processor time (its main thread,
// which Wine, unlike Windows, reports for another process) and the time to
// the last byte, the median of several runs each.
//
//   echo_nowait_bench PROGRAM [LINES]

#include "child_process_win32.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::win32::anonymous_pipe;
using test::win32::PipeEnds;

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
    const PROCESS_INFORMATION child =
        test::win32::start_child(program, {}, in.child.get(), out.child.get(), err.child.get());
    in.child.reset();
    out.child.reset();
    err.child.reset();
    if (!child.hProcess) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(2);
    }
    std::thread writer([&] {
        DWORD count = 0;
        WriteFile(in.parent.get(), input.data(), static_cast<DWORD>(input.size()), &count, nullptr);
        in.parent.reset();
    });
    std::thread error_reader([&] {
        char buffer[256];
        DWORD count = 0;
        while (ReadFile(err.parent.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        }
    });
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
    WaitForSingleObject(child.hProcess, INFINITE);
    FILETIME created, exited, kernel, user;
    GetThreadTimes(child.hThread, &created, &exited, &kernel, &user);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
    writer.join();
    error_reader.join();
    return {std::chrono::duration<double>(test::win32::processor_time(kernel, user)).count(),
            std::chrono::duration<double>(end - start).count(), received == expected_size};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: echo_nowait_bench PROGRAM [LINES]\n");
        return 2;
    }
    const int lines = argc > 2 ? std::atoi(argv[2]) : 500000;
    std::string input;
    std::size_t expected = std::string("argc=1\r\nExit to exit\r\n").size();
    for (int i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i);
        input += line + "\n";
        expected += line.size() + std::string("Child echoing []\r\n").size();
    }
    input += "exit\n";
    expected += std::string("Child echoing [exit]\r\nChild stopping\r\n").size();

    constexpr int runs = 5;
    std::printf("%d lines, %.1f MB of replies, the median of %d runs each\n", lines, expected / 1e6, runs);
    double blocking_cpu = 0;
    for (const bool nonblocking : {false, true}) {
        std::vector<double> cpu;
        std::vector<double> wall;
        int complete = 0;
        for (int i = 0; i < runs; ++i) {
            const Figures figures = run_once(argv[1], input, expected, nonblocking);
            cpu.push_back(figures.cpu_seconds);
            wall.push_back(figures.wall_seconds);
            complete += figures.complete;
        }
        const double cpu_median = median(cpu);
        if (!nonblocking) blocking_cpu = cpu_median;
        std::printf("%-22s child CPU %.3f s (%.2fx)  last byte after %.3f s (%.1f MB/s)  complete %d of %d\n",
                    nonblocking ? "PIPE_NOWAIT output" : "blocking output", cpu_median,
                    blocking_cpu > 0 ? cpu_median / blocking_cpu : 0.0, median(wall), expected / 1e6 / median(wall),
                    complete, runs);
    }
    return 0;
}
