#pragma once

#include <cstddef>

namespace echo_child {

// The two streams the program writes to.
enum class OutputStream { output, error };

// What one read of standard input gave: some bytes, the end of the input, or
// a failure that no retry can mend.
struct ReadResult {
    enum Status { data, end, failure };
    Status status;
    std::size_t size;
};

}  // namespace echo_child
