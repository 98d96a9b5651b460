// Feeds arbitrary bytes, in reads of arbitrary sizes, through the program's
// behaviour and checks the run against the model of its replies in
// reply_contract.hpp: the transcript, and at every read and every write what
// must have been written by then and in how many writes.
//
// Input layout: byte 0 holds flags (bit 0: the input fails instead of
// ending), bytes 1 to 8 the read sizes to cycle through, the rest is the
// input, where the three bytes FE v n stand for 512 * (n + 1) bytes of value
// v, so that short inputs can make lines longer than the program's buffers,
// and the three bytes FD k n for the last k + 1 bytes so far, 16 * (n + 1)
// times more, so that they can make many lines of one length, whose replies
// fill the output buffer. Inputs stop at 1 MiB, so that runs stay short.

#include "echo_child.hpp"
#include "memory_streams.hpp"
#include "reply_contract.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string expand(const std::uint8_t* data, std::size_t size) {
    std::string input;
    for (std::size_t i = 0; i < size && input.size() < (std::size_t{1} << 20); ++i) {
        if (data[i] == 0xFE && i + 2 < size) {
            input.append(512 * (std::size_t{data[i + 2]} + 1), static_cast<char>(data[i + 1]));
            i += 2;
        } else if (data[i] == 0xFD && i + 2 < size) {
            const std::string last = input.substr(input.size() - std::min(input.size(), std::size_t{data[i + 1]} + 1));
            for (std::size_t copies = 16 * (std::size_t{data[i + 2]} + 1); copies != 0; --copies) input += last;
            i += 2;
        } else {
            input += static_cast<char>(data[i]);
        }
    }
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    const bool input_fails = (data[0] & 1) != 0;
    std::vector<std::size_t> read_sizes;
    for (std::size_t i = 1; i < 9; ++i) read_sizes.push_back(data[i] == 0xFF ? 1u << 20 : data[i] + 1u);
    const std::string input = expand(data + 9, size - 9);

    auto streams = std::make_unique<test::MemoryStreams>(input, read_sizes, input_fails);
    auto buffers = std::make_unique<echo_child::EchoBuffers>();
    const int status = echo_child::run_echo_child(*streams, *buffers, 1);
    const std::string breach = test::contract_breach(*streams, status);
    if (!breach.empty()) {
        std::fprintf(stderr, "%s\n", breach.c_str());
        std::abort();
    }
    return 0;
}
