#pragma once

#include "stream_types.hpp"

#include <stddef.h>

namespace echo_child {

// See system_streams.hpp.
class SystemStreams {
public:
    // POSIX keeps nothing between calls.
    struct State {};

    explicit SystemStreams(State&);
    ReadResult read_input(char* buffer, size_t capacity);
    void write_all(OutputStream stream, const char* data, size_t size);
    Text newline() const;
};

}  // namespace echo_child
