#pragma once

// Standard streams in memory for run_echo_child: the input comes in reads of
// chosen sizes, and what the program writes is kept per stream.

#include "streams.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class MemoryStreams {
public:
    // Each read gives at most the next of read_sizes bytes (cycling through
    // them); after the input comes its end, or a failure if fail_at_end.
    MemoryStreams(std::string input, std::vector<std::size_t> read_sizes, bool fail_at_end = false)
        : input_(std::move(input)), read_sizes_(std::move(read_sizes)), fail_at_end_(fail_at_end) {}

    echo_child::ReadResult read_input(char* buffer, std::size_t capacity) {
        output_size_at_each_read.push_back(output.size());
        const std::size_t left = input_.size() - position_;
        if (left == 0) {
            return {fail_at_end_ ? echo_child::ReadResult::failure : echo_child::ReadResult::end, 0};
        }
        const std::size_t wanted = read_sizes_[reads_++ % read_sizes_.size()];
        const std::size_t size = std::min({left, capacity, std::max<std::size_t>(wanted, 1)});
        input_.copy(buffer, size, position_);
        position_ += size;
        return {echo_child::ReadResult::data, size};
    }

    void write_all(echo_child::OutputStream stream, const char* data, std::size_t size) {
        (stream == echo_child::OutputStream::output ? output : error).append(data, size);
    }

    echo_child::Text newline() const { return "\n"; }

    std::size_t bytes_read() const { return position_; }

    std::string output;
    std::string error;
    std::vector<std::size_t> output_size_at_each_read;  // how much had been written when each read began

private:
    std::string input_;
    std::vector<std::size_t> read_sizes_;
    bool fail_at_end_;
    std::size_t position_ = 0;
    std::size_t reads_ = 0;
};

}  // namespace test
