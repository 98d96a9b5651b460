#include "echo_child.hpp"
#include "system_streams.hpp"

int main(int argc, char**) {
    // Zero-filled or set at load: no heap, no memory system call, no
    // start-up code, and no stack beyond a few hundred bytes.
    static echo_child::EchoBuffers buffers;
    static echo_child::SystemStreams::State system_state;
    echo_child::SystemStreams streams(system_state);
    // argc is never negative.
    return echo_child::run_echo_child(streams, buffers, static_cast<unsigned>(argc));
}
