#include "system_streams_posix.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace echo_child {

namespace {

// Waits until fd is ready for events. False when it never can be.
bool wait_until_ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, -1);
        if (ready > 0) return (entry.revents & POLLNVAL) == 0;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// POSIX allows the two to differ; where they are one value (Linux), the
// second test is never reached.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A terminal that has hung up fails with EIO only the read that was already
// waiting; every read made after it returns no bytes, as Ctrl-D does. What
// tells the two apart is that a hung-up terminal no longer gives its
// settings (EIO), where a live one does and anything else is no terminal
// (ENOTTY). Asked only at a read of no bytes, which ends the input anyway.
bool has_hung_up(int fd) {
    termios settings;
    return tcgetattr(fd, &settings) != 0 && errno == EIO;
}

}  // namespace

SystemStreams::SystemStreams(State&) {
    // A reader that has gone away, or a file at its size limit, makes writes
    // fail, not the process end.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

ReadResult SystemStreams::read_input(char* buffer, size_t capacity) {
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, capacity);
        if (count > 0) return {ReadResult::data, static_cast<size_t>(count)};
        if (count == 0) return {has_hung_up(STDIN_FILENO) ? ReadResult::failure : ReadResult::end, 0};
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_until_ready(STDIN_FILENO, POLLIN)) continue;
        return {ReadResult::failure, 0};
    }
}

void SystemStreams::write_all(OutputStream stream, const char* data, size_t size) {
    const int fd = stream == OutputStream::output ? STDOUT_FILENO : STDERR_FILENO;
    // A write that moves nothing of a non-empty buffer is taken for a full
    // stream: waited out once, as a would-block is. Should the stream still
    // take nothing once poll has found room, it takes no more, and the rest
    // is dropped rather than offered again and again.
    bool waited_after_empty_write = false;
    while (size > 0) {
        const ssize_t count = write(fd, data, size);
        if (count > 0) {
            data += count;
            size -= static_cast<size_t>(count);
            waited_after_empty_write = false;
            continue;
        }
        // errno tells of a write that failed only: one that moved nothing
        // leaves it as an earlier call set it.
        const int error = count < 0 ? errno : 0;
        if (error == EINTR) continue;
        if (would_block(error) && wait_until_ready(fd, POLLOUT)) continue;
        if (count == 0 && !waited_after_empty_write && wait_until_ready(fd, POLLOUT)) {
            waited_after_empty_write = true;
            continue;
        }
        // Any other failure (EPIPE, EBADF, EFBIG, ENOSPC, EPERM, EIO...) is
        // not retried: the rest of this write is dropped.
        return;
    }
}

Text SystemStreams::newline() const { return "\n"; }

}  // namespace echo_child
