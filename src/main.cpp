#include "echo_child.hpp"
#include "system_streams.hpp"

int main(int argc, char**) {
    // Zero-filled at load: no heap, no memory system call, and no stack
    // beyond a few hundred bytes.
    static echo_child::EchoBuffers buffers;
    echo_child::SystemStreams streams;
    // argc is never negative.
    return echo_child::run_echo_child(streams, buffers, static_cast<unsigned>(argc));
}
