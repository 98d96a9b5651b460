// The program's session over one long line from memory, read a given number
// of bytes at a time, for callgrind to count what the reads cost: the line
// splitter searches each byte once, however the line is cut into reads.

#include "echo_child.hpp"
#include "memory_streams.hpp"

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::size_t line_size = std::strtoul(argv[1], nullptr, 10);
    const std::size_t read_size = std::strtoul(argv[2], nullptr, 10);
    static echo_child::EchoBuffers buffers;
    test::MemoryStreams streams(std::string(line_size, 'x') + "\nexit\n", {read_size});
    const int status = echo_child::run_echo_child(streams, buffers, 1);
    const bool whole = streams.bytes_read() == line_size + 6 && streams.output.size() > line_size;
    return status == 0 && whole ? 0 : 1;
}
