/*
 * Polls standard output, writes one line there and exits 0 only if all of it went out.
 */
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <unistd.h>

int main() {
    signal(SIGPIPE, SIG_IGN);
    const char text[] = "probe\n";
    pollfd entry{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&entry, 1, 0) < 0 && errno != EINTR) return 1;
    // The line feed is at index 5, so size is 6, without the terminating zero.
    const size_t size = static_cast<size_t>(static_cast<const char*>(memchr(text, '\n', sizeof text)) - text) + 1;
    return write(STDOUT_FILENO, text, size) == static_cast<ssize_t>(size) && CHAR_BIT == 8 ? 0 : 1;
}
