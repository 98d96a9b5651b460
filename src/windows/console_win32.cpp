#include "console_win32.hpp"

namespace echo_child {

ConsoleRead WindowsConsole::read(char16_t* units, size_t wanted) {
    DWORD count = ConsoleRead::not_set;
    SetLastError(ERROR_SUCCESS);
    const bool succeeded = ReadConsoleW(handle_, units, static_cast<DWORD>(wanted), &count, nullptr) != FALSE;
    return {succeeded, static_cast<uint32_t>(count), GetLastError() == ERROR_OPERATION_ABORTED};
}

// GetConsoleMode needs the read access that ReadConsoleW needs as well, so
// a handle that has just been read answers it; should it not, the console
// is taken to process no input, and a Ctrl+Z is text.
bool WindowsConsole::processes_input() {
    DWORD mode = 0;
    return GetConsoleMode(handle_, &mode) && (mode & ENABLE_PROCESSED_INPUT) != 0;
}

// A write that succeeds takes a character at least; one that takes none is
// taken for a refusal so as never to spin.
size_t WindowsConsole::write(const char16_t* units, size_t count) {
    DWORD written = 0;
    if (!WriteConsoleW(handle_, units, static_cast<DWORD>(count), &written, nullptr)) return 0;
    return written;
}

}  // namespace echo_child
