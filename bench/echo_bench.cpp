// Times echo_child against two baselines in one run, side by side, on this
// machine: the start-to-end cost of one run, the lockstep round trip and
// bulk throughput, and each child's peak memory. Every reply is checked; a
// child that answers wrong stops the benchmark.
//
//   echo_bench ECHO_CHILD RAW_CHILD STDIO_CHILD [STARTS [ROUND_TRIPS [BULK_LINES]]]

#include "child_process.hpp"
#include "expected_replies.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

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
    const auto ended = test::native::wait(child.process, std::chrono::minutes(1));
    if (!ended || ended->status != 0) fail(program + " did not end with status 0");
    test::native::close(child.output);
    test::native::close(child.error);
}

// Microseconds for one whole run: start, the announcement, "Exit", the end.
double time_starts(const std::string& program, int count) {
    const std::string whole_run = reply.announcement() + reply.echo("Exit") + reply.stopping();
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        const Spawned child = start(program);
        send(child, "Exit\n");
        finish(child, program, whole_run);
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / count;
}

// Microseconds from sending one line to having its whole reply.
double time_round_trips(const std::string& program, int count) {
    const Spawned child = start(program);
    expect(receive(child.output, reply.announcement().size()), reply.announcement(), program, "its announcement");
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back("round trip " + std::to_string(i));
    const auto begin = Clock::now();
    for (const std::string& line : lines) {
        send(child, line + "\n");
        const std::string answer = reply.echo(line);
        expect(receive(child.output, answer.size()), answer, program, "a round trip");
    }
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - begin).count() / count;
    send(child, "Exit\n");
    finish(child, program, reply.echo("Exit") + reply.stopping());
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
        expected += reply.echo(line);
    }
    if (input.size() != 55u * static_cast<unsigned>(count)) fail("bulk lines are not 55 bytes");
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
    return {static_cast<double>(input.size()) / 1e6 / seconds, memory};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) try {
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
    if (test::native::tells_peak_memory()) {
        std::printf("| peak memory, KiB (lower is better) | %zu | %zu | %zu | %.3f | %.3f |\n", memory[0], memory[1],
                    memory[2], static_cast<double>(memory[0]) / static_cast<double>(memory[1]),
                    static_cast<double>(memory[0]) / static_cast<double>(memory[2]));
    } else {
        std::printf("\nno peak memory: this system does not tell a running child's (no /proc)\n");
    }
    return 0;
} catch (const std::exception& failure) {
    fail(failure.what());
}
