// echo_child's pace on a PIPE_NOWAIT named pipe of buffer size 0, which
// holds only what a waiting read takes, beside a reader that pauses after
// its reads, as a parent on a busy machine comes back late: once such a
// pipe has refused the child's writes for a while, the child must be back
// at its pace as soon as the reader reads again, not a few bytes a read.
// The baseline, in the same run, is a reader that never pauses; the
// pausing reader's time leaves out its own pauses. Medians of runs that
// take turns, one of each reader a round.
//
//   echo_pausing_reader_bench PROGRAM [LINES [ROUNDS]]

#include "fed_child.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using test::win32::anonymous_pipe;
using test::win32::OwnedHandle;
using test::win32::PipeEnds;

// The pausing reader's pause, after each of its reads.
constexpr std::chrono::milliseconds pause{2};

struct Figures {
    double seconds;  // to the last byte, less the reader's pauses
    double bytes_per_read;
    bool complete;
};

// The server end for the child, the client end for the reader, connected.
PipeEnds size_zero_pipe(int run) {
    const std::string path = "\\\\.\\pipe\\echo_pausing_reader_bench_" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(run);
    SECURITY_ATTRIBUTES attributes = test::win32::inheritable();
    OwnedHandle server(CreateNamedPipeA(path.c_str(), PIPE_ACCESS_OUTBOUND,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_NOWAIT, 1, 0, 0, 0, &attributes));
    OwnedHandle client(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (server.get() == INVALID_HANDLE_VALUE || client.get() == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot make a named pipe: error %lu\n", GetLastError());
        std::exit(2);
    }
    return {std::move(client), std::move(server)};
}

Figures run_once(const std::string& program, const std::string& input, std::size_t expected_size, bool pausing,
                 int run) {
    PipeEnds in = anonymous_pipe(true);
    PipeEnds out = size_zero_pipe(run);
    PipeEnds err = anonymous_pipe(false);
    const auto start = std::chrono::steady_clock::now();
    bench::FedChild child(program, input, in, out, err);
    std::vector<char> buffer(65536);
    std::size_t received = 0;
    int reads = 0;
    std::chrono::steady_clock::duration paused{};
    DWORD count = 0;
    while (ReadFile(out.parent.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr)) {
        received += count;
        ++reads;
        if (pausing) {
            const auto before = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(pause);
            paused += std::chrono::steady_clock::now() - before;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    child.wait();
    return {std::chrono::duration<double>(end - start - paused).count(), reads > 0 ? double(received) / reads : 0.0,
            received == expected_size};
}

struct Reader {
    const char* name;
    bool pausing;
    std::vector<double> seconds = {};
    std::vector<double> bytes_per_read = {};
    int complete = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: echo_pausing_reader_bench PROGRAM [LINES [ROUNDS]]\n");
        return 2;
    }
    const int lines = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    const bench::EchoInput input = bench::echo_input(lines);
    const std::size_t expected = input.reply_size;

    std::vector<Reader> readers = {{"steady reader", false}, {"pausing reader", true}};
    std::printf("%d lines, %.2f MB of replies through a PIPE_NOWAIT named pipe of buffer size 0, medians of %d "
                "rounds; the pausing reader pauses %d ms after each read, left out of its time\n",
                lines, expected / 1e6, rounds, static_cast<int>(pause.count()));
    int run = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Reader& reader : readers) {
            const Figures figures = run_once(argv[1], input.text, expected, reader.pausing, run++);
            reader.seconds.push_back(figures.seconds);
            reader.bytes_per_read.push_back(figures.bytes_per_read);
            reader.complete += figures.complete;
        }
    }
    const double baseline = bench::median(readers.front().seconds);
    for (const Reader& reader : readers) {
        const double seconds = bench::median(reader.seconds);
        std::printf("%-16s %.3f s (%.1f MB/s, %.2fx the steady reader's time)  %.0f bytes a read  complete %d of %d\n",
                    reader.name, seconds, expected / 1e6 / seconds, baseline > 0 ? seconds / baseline : 0.0,
                    bench::median(reader.bytes_per_read), reader.complete, rounds);
    }
    return std::all_of(readers.begin(), readers.end(), [&](const Reader& r) { return r.complete == rounds; }) ? 0 : 1;
}
