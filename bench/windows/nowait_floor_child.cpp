// The floor of a child's processor time on a 4 KiB PIPE_NOWAIT output pipe
// under Wine, written for the benchmark's run alone: it gives the same
// replies as echo_child to the benchmark's lines, and writes them as no
// child can do better there. Wine's pipe takes a write whole or not at all,
// and a write costs about as much whether it moves bytes or not, so each
// write offers exactly one pipe buffer (4 KiB, as the benchmark makes the
// pipe; the rest of a flush less), and one that moves nothing is made again
// at once. All replies to a read are written before the next read, as
// echo_child writes them. Lines are as the benchmark sends them: no CR, no
// zero byte, none longer than the line buffer.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstddef>
#include <cstring>

namespace {

constexpr DWORD pipe_buffer = 4096;

char input[65536];
char line[4096];
// The replies to one read: each is its line and 18 bytes, and the
// benchmark's lines have at least 6 bytes and a line feed.
char output[4 * 65536];

void write_all(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD offer = size < pipe_buffer ? static_cast<DWORD>(size) : pipe_buffer;
        DWORD count = 0;
        if (!WriteFile(handle, data, offer, &count, nullptr)) return;
        data += count;
        size -= count;
    }
}

}  // namespace

int main() {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    write_all(GetStdHandle(STD_ERROR_HANDLE), "stderr output\r\n", 15);
    std::size_t pending = 0;
    auto put = [&](const char* text, std::size_t size) {
        std::memcpy(output + pending, text, size);
        pending += size;
    };
    put("argc=1\r\nExit to exit\r\n", 22);
    std::size_t line_size = 0;
    bool stopped = false;
    while (!stopped) {
        write_all(out, output, pending);
        pending = 0;
        DWORD count = 0;
        if (!ReadFile(in, input, sizeof input, &count, nullptr) || count == 0) break;
        for (DWORD i = 0; i < count && !stopped; ++i) {
            if (input[i] != '\n') {
                line[line_size++] = input[i];
                continue;
            }
            put("Child echoing [", 15);
            put(line, line_size);
            put("]\r\n", 3);
            stopped = line_size == 4 && std::memcmp(line, "exit", 4) == 0;
            line_size = 0;
        }
    }
    put("Child stopping\r\n", 16);
    write_all(out, output, pending);
    return 0;
}
