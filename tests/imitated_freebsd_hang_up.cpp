// FreeBSD's answers to a terminal that has hung up, imitated on Linux for
// the tests, preloaded into a dynamic build of the program. termios(4),
// "Modem Disconnect": after a hang-up a read gives the end of file, the
// read already waiting too, where Linux fails that one with EIO; and
// FreeBSD's terminal layer fails the other calls on a terminal that has
// gone with ENXIO, where Linux gives EIO (revoke(2): reads return no
// bytes, other operations fail).

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool is_device(int fd) {
    struct stat file {};
    return fstat(fd, &file) == 0 && S_ISCHR(file.st_mode);
}

template <class Function>
Function system_function(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    static const auto system_read = system_function<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t count = system_read(fd, buffer, size);
    if (count < 0 && errno == EIO && is_device(fd)) return 0;
    return count;
}

extern "C" int tcgetattr(int fd, termios* settings) {
    static const auto system_tcgetattr = system_function<int (*)(int, termios*)>("tcgetattr");
    const int result = system_tcgetattr(fd, settings);
    if (result != 0 && errno == EIO) errno = ENXIO;
    return result;
}
