#pragma once

#include "stream_types.hpp"

#include <stddef.h>

namespace echo_child {

// The process's own standard streams, as this platform gives them. Each
// platform has its own implementation file; the build picks one.
//
// read_input waits until it has at least one byte, the end or a failure:
// interruptions are retried and a non-blocking stream is waited out.
// write_all hands every byte to the system or, once the stream cannot take
// more (its reader has gone, it was never open), drops the rest silently.
class SystemStreams {
public:
    SystemStreams();
    ReadResult read_input(char* buffer, size_t capacity);
    void write_all(OutputStream stream, const char* data, size_t size);
    // The line end of this platform's text output.
    Text newline() const;
};

}  // namespace echo_child
