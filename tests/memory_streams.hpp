#pragma once

// Standard streams in memory for run_echo_child: the input comes in reads of
// chosen sizes, and every read and every write is recorded in order.

#include "stream_types.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace test {

class MemoryStreams {
public:
    struct Write {
        echo_child::OutputStream stream;
        std::string bytes;
        std::size_t reads_before;  // how many reads the program had made
    };

    // Each read gives at most the next of read_sizes bytes (cycling through
    // them); after the input comes its end, or a failure if fail_at_end.
    MemoryStreams(std::string input, std::vector<std::size_t> read_sizes, bool fail_at_end = false)
        : input_(std::move(input)), read_sizes_(std::move(read_sizes)), fail_at_end_(fail_at_end) {}

    echo_child::ReadResult read_input(char* buffer, std::size_t capacity) {
        const std::size_t wanted = read_sizes_[read_offsets.size() % read_sizes_.size()];
        read_offsets.push_back(position_);
        const std::size_t left = input_.size() - position_;
        if (left == 0) {
            return {fail_at_end_ ? echo_child::ReadResult::failure : echo_child::ReadResult::end, 0};
        }
        const std::size_t size = std::min({left, capacity, std::max<std::size_t>(wanted, 1)});
        input_.copy(buffer, size, position_);
        position_ += size;
        return {echo_child::ReadResult::data, size};
    }

    void write_all(echo_child::OutputStream stream, const char* data, std::size_t size) {
        writes.push_back({stream, std::string(data, size), read_offsets.size()});
        (stream == echo_child::OutputStream::output ? output : error).append(data, size);
    }

    echo_child::Text newline() const { return "\n"; }

    const std::string& input() const { return input_; }
    bool fails_at_end() const { return fail_at_end_; }
    std::size_t bytes_read() const { return position_; }

    // How much had been written to standard output when each read began.
    std::vector<std::size_t> output_size_at_each_read() const {
        std::vector<std::size_t> sizes;
        std::size_t written = 0;
        auto write = writes.begin();
        for (std::size_t read = 0; read < read_offsets.size(); ++read) {
            for (; write != writes.end() && write->reads_before == read; ++write) {
                if (write->stream == echo_child::OutputStream::output) written += write->bytes.size();
            }
            sizes.push_back(written);
        }
        return sizes;
    }

    std::string output;
    std::string error;
    std::vector<std::size_t> read_offsets;  // how much input each read began at
    std::vector<Write> writes;

private:
    std::string input_;
    std::vector<std::size_t> read_sizes_;
    bool fail_at_end_;
    std::size_t position_ = 0;
};

}  // namespace test
