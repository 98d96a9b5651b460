#pragma once

// The process's own standard streams, as this platform gives them. Each
// platform has its own header, which declares the class SystemStreams and is
// chosen below by the compiler's own _WIN32, and its own implementation file,
// which the build compiles.
//
// read_input waits until it has at least one byte, the end or a failure:
// interruptions are retried and a non-blocking stream is waited out.
// write_all hands every byte to the system or, once the stream cannot take
// more (its reader has gone, it was never open), drops the rest silently.
// newline() is the line end of this platform's text output.
//
// SystemStreams::State is what the platform keeps between calls, made
// without a static constructor, so that main keeps it in static storage;
// SystemStreams(State&) uses it.

#if defined(_WIN32)
#include "windows/system_streams_win32.hpp"
#else
#include "posix/system_streams_posix.hpp"
#endif
