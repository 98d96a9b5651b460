#include "echo_child.hpp"
#include "system_streams.hpp"

int main(int argc, char**) {
    echo_child::SystemStreams streams;
    return echo_child::run_echo_child(streams, argc);
}
