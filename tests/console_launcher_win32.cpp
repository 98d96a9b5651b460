// Starts a program inside the console this launcher runs in, with the
// console's own CONIN$ and CONOUT$ as its standard streams, as a test parent
// cannot from outside the console. (Windows connects a pseudo console's
// child by itself; Wine 8 leaves its standard handles unconnected.)
//
//   echo_child_console_launcher CODE_PAGE INPUT OUTPUT PARENT PROGRAM
//
// CODE_PAGE, unless 0, becomes the console's input and output code page
// first. INPUT and OUTPUT are `console` for the console, or `inherited` for
// the launcher's own standard input, or its standard output and error. INPUT
// may also be `unprocessed`, the console with ENABLE_PROCESSED_INPUT turned
// off, `raw`, the console without line input (and so without its echo),
// processed input still on, or `screen`, the console's screen buffer, which
// cannot be read; OUTPUT `write-only`, the screen buffer opened with
// GENERIC_WRITE alone, as many parents open CONOUT$, or `keyboard`, the
// console's input buffer, which cannot be written.
// PARENT is the process id of the test that started the launcher and waits
// for it. Before the program runs, the launcher hands that test a handle to
// the program's process (SYNCHRONIZE, PROCESS_QUERY_LIMITED_INFORMATION and
// PROCESS_TERMINATE), so that the test holds the program however soon it
// ends, and writes that handle's line (launcher_handle_line_win32.hpp) on
// its standard output. With INPUT `console`, `unprocessed` or `raw`,
// types whatever its own standard input holds into the console (a line feed
// as Enter, or without line input as Ctrl+J, which gives the line feed
// itself; 0x1A as Ctrl+Z). Once the program has ended, with OUTPUT
// `console` or `write-only`, writes the console's screen up to the cursor, a
// line feed after each row and no trailing spaces, as UTF-8. Ends with the
// program's exit status; 100 and up when it could not do its part.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "launcher_handle_line_win32.hpp"
#include "wine_start_win32.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void write_out(const std::string& text) {
    DWORD count = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
}

std::wstring utf16(const std::string& text) {
    std::wstring converted(text.size(), L'\0');
    converted.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(),
                            static_cast<int>(converted.size()))));
    return converted;
}

std::string utf8(const std::wstring& text) {
    std::string converted(3 * text.size(), '\0');
    converted.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                                  converted.data(), static_cast<int>(converted.size()),
                                                                  nullptr, nullptr)));
    return converted;
}

std::string read_all_input() {
    std::string text;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &count, nullptr) && count > 0) {
        text.append(buffer, count);
    }
    return text;
}

// Each character as a key pressed and released. Without line input each
// key is pressed only once the program has read the one before, so that
// every key is a read of its own; key releases, which such a read would
// leave behind, are not typed then.
bool type(HANDLE console, const std::wstring& text, bool line_input) {
    for (wchar_t c : text) {
        WORD key = 0;
        DWORD modifiers = 0;
        if (c == L'\n' && line_input) {
            c = L'\r';
            key = VK_RETURN;
        } else if (c == L'\n') {
            key = 'J';
            modifiers = LEFT_CTRL_PRESSED;
        } else if (c == 0x1A) {
            key = 'Z';
            modifiers = LEFT_CTRL_PRESSED;
        }
        std::vector<INPUT_RECORD> keys;
        for (const BOOL down : {TRUE, FALSE}) {
            if (!down && !line_input) break;
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            record.Event.KeyEvent.wVirtualKeyCode = key;
            record.Event.KeyEvent.uChar.UnicodeChar = c;
            record.Event.KeyEvent.dwControlKeyState = modifiers;
            keys.push_back(record);
        }
        std::size_t done = 0;
        while (done < keys.size()) {
            DWORD count = 0;
            if (!WriteConsoleInputW(console, keys.data() + done, static_cast<DWORD>(keys.size() - done), &count) ||
                count == 0) {
                return false;
            }
            done += count;
        }
        if (line_input) continue;
        // Read by the program within 60 s, or the launcher gives up.
        DWORD waiting = 1;
        for (int tries = 0; waiting > 0; ++tries) {
            if (tries == 60000 || !GetNumberOfConsoleInputEvents(console, &waiting)) return false;
            if (waiting > 0) Sleep(1);
        }
    }
    return true;
}

// Says on standard error what the launcher could not do and which call
// failed, and gives the launcher's exit status for that.
int failed(const std::string& what, const char* call, int status) {
    const unsigned long error = GetLastError();
    std::fprintf(stderr, "the launcher could not %s: %s failed with error %lu\n", what.c_str(), call, error);
    return status;
}

std::string screen(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return "(no screen)\n";
    std::string rows;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD count = 0;
        ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &count);
        row.resize(count);
        while (!row.empty() && row.back() == L' ') row.pop_back();
        if (y < info.dwCursorPosition.Y || !row.empty()) rows += utf8(row) + "\n";
    }
    return rows;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 100;
    const UINT code_page = static_cast<UINT>(std::strtoul(argv[1], nullptr, 10));
    const bool unprocessed = std::strcmp(argv[2], "unprocessed") == 0;
    const bool raw = std::strcmp(argv[2], "raw") == 0;
    const bool input_on_console = unprocessed || raw || std::strcmp(argv[2], "console") == 0;
    const bool input_on_screen = std::strcmp(argv[2], "screen") == 0;
    const bool write_only = std::strcmp(argv[3], "write-only") == 0;
    const bool output_on_console = write_only || std::strcmp(argv[3], "console") == 0;
    const bool output_on_keyboard = std::strcmp(argv[3], "keyboard") == 0;
    if (code_page != 0 && !(SetConsoleCP(code_page) && SetConsoleOutputCP(code_page))) return 101;

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE console_input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             &inheritable, OPEN_EXISTING, 0, nullptr);
    const HANDLE console_output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    const HANDLE child_console_output =
        write_only ? CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr)
                   : console_output;
    if (console_input == INVALID_HANDLE_VALUE || console_output == INVALID_HANDLE_VALUE ||
        child_console_output == INVALID_HANDLE_VALUE) {
        return 102;
    }
    DWORD mode = 0;
    const DWORD mode_off = unprocessed ? ENABLE_PROCESSED_INPUT : raw ? ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT : 0;
    if (mode_off != 0 && !(GetConsoleMode(console_input, &mode) && SetConsoleMode(console_input, mode & ~mode_off))) {
        return 106;
    }
    const std::string typed = input_on_console ? read_all_input() : std::string();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_on_screen    ? console_output
                        : input_on_console ? console_input
                                           : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output_on_keyboard  ? console_input
                         : output_on_console ? child_console_output
                                             : GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = output_on_keyboard  ? console_input
                        : output_on_console ? child_console_output
                                            : GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    const char* const program = argv[5];
    // The test is alive while it waits for the launcher, so its id is its own.
    const HANDLE parent = OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
    if (!parent) return failed("open its parent", "OpenProcess", 107);
    std::string command_line = std::string("\"") + program + "\"";
    PROCESS_INFORMATION child{};
    const auto create = [&] {
        return CreateProcessA(program, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                              &startup, &child);
    };
    // Quiet about a second start: the launcher's standard error may be the
    // program's, which the tests read.
    if (!test::win32::create_process(program, create, nullptr)) {
        return failed("start " + std::string(program), "CreateProcessA", 103);
    }
    HANDLE child_in_parent = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), child.hProcess, parent, &child_in_parent,
                         SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, 0)) {
        const int status = failed("hand over " + std::string(program), "DuplicateHandle", 108);
        TerminateProcess(child.hProcess, 1);
        return status;
    }
    write_out(test::win32::handle_line(child_in_parent));
    if (ResumeThread(child.hThread) == static_cast<DWORD>(-1)) {
        const int status = failed("resume " + std::string(program), "ResumeThread", 109);
        TerminateProcess(child.hProcess, 1);
        return status;
    }
    if (!typed.empty() && !type(console_input, utf16(typed), !raw)) return 104;

    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 105;
    GetExitCodeProcess(child.hProcess, &status);
    if (output_on_console) write_out(screen(console_output));
    return static_cast<int>(status);
}
