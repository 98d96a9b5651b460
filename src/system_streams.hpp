#pragma once

// The process's own standard streams, as this platform gives them. Each
// platform has its own implementation file; the build picks one, and names
// the platform's header (system_streams_posix.hpp, system_streams_win32.hpp),
// which declares the class SystemStreams.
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

#ifndef ECHO_CHILD_SYSTEM_STREAMS
#error "ECHO_CHILD_SYSTEM_STREAMS names the platform's header, as the build sets it"
#endif
#include ECHO_CHILD_SYSTEM_STREAMS
