#include "system_streams_posix.hpp"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace echo_child {

namespace {

// Waits with select until fd is ready for events: for a stream that poll
// cannot wait on. False when it never can be, a descriptor that is not
// open (EBADF) included, or one too high for select's set.
bool wait_with_select(int fd, short events) {
    if (fd >= FD_SETSIZE) return false;
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(fd, &ready);
        const int count = events == POLLIN ? select(fd + 1, &ready, nullptr, nullptr, nullptr)
                                           : select(fd + 1, nullptr, &ready, nullptr, nullptr);
        if (count > 0) return true;
        if (count < 0 && errno != EINTR) return false;
    }
}

// Waits until fd is ready for events (POLLIN or POLLOUT). False when it
// never can be. A wait that ends with nothing ready, which an endless one
// should never do, is no readiness: it waits again.
bool wait_until_ready(int fd, short events) {
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = poll(&entry, 1, -1);
        // macOS's poll does not support devices (poll(2), BUGS): a terminal
        // that is open and well comes back POLLNVAL, as a closed descriptor
        // does. select tells the two apart, and waits on the first.
        if (ready > 0) return (entry.revents & POLLNVAL) == 0 || wait_with_select(fd, events);
        if (ready < 0 && errno != EINTR) return false;
    }
}

// POSIX allows the two to differ; where they are one value (Linux), the
// second test is never reached.
bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A terminal that has hung up fails with EIO only the read that was
// already waiting (Linux), or no read at all (FreeBSD); every read made
// after it returns no bytes, as Ctrl-D does. What tells the two apart is
// that a hung-up terminal no longer gives its settings, where a live one
// does and anything else is no terminal (ENOTTY). How it refuses is the
// system's: EIO on Linux, ENXIO on FreeBSD; a revoked descriptor fails all
// calls but its reads (revoke(2)). The read of no bytes has just shown the
// descriptor open, so no refusal but ENOTTY, not even EBADF, means
// anything else. Asked only at a read of no bytes, which ends the input
// anyway.
bool has_hung_up(int fd) {
    termios settings;
    return tcgetattr(fd, &settings) != 0 && errno != ENOTTY;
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
