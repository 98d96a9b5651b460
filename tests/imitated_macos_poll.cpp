// macOS's poll, imitated on Linux for the tests, preloaded into a dynamic
// build of the program. macOS's poll(2) says under BUGS that it "does not
// support devices": a character device, a terminal included, comes back at
// once with POLLNVAL, as a descriptor that is not open does.

#include <dlfcn.h>
#include <poll.h>
#include <sys/stat.h>

extern "C" int poll(pollfd* entries, nfds_t count, int timeout) {
    int devices = 0;
    for (nfds_t i = 0; i < count; ++i) {
        struct stat file {};
        const bool device = entries[i].fd >= 0 && fstat(entries[i].fd, &file) == 0 && S_ISCHR(file.st_mode);
        entries[i].revents = device ? POLLNVAL : 0;
        if (device) ++devices;
    }
    if (devices > 0) return devices;
    using Poll = int (*)(pollfd*, nfds_t, int);
    static const Poll system_poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return system_poll(entries, count, timeout);
}
