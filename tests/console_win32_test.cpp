// echo_child on a Windows console, hosted as a test harness or a terminal
// hosts it: in a pseudo console (ConPTY), whose input the parent writes as a
// terminal sends keys, and in a classic console, where keys are typed with
// WriteConsoleInputW and the screen is read back. A small launcher runs
// inside the console and hands the child the console's own handles (see
// console_launcher_win32.cpp). What the child echoes to a pipe must be the
// text typed, as UTF-8, whatever the console's code page; what it shows on
// the console must be the characters themselves.
//
// Wine's classic console opens a window: the Windows suites run with an X
// display of their own (cmake/scripts/wine-server.sh starts Xvfb).

#include "child_process.hpp"
#include "child_process_win32.hpp"
#include "launcher_handle_line_win32.hpp"
#include "started_child_win32.hpp"
#include "wine_start_win32.hpp"

#include "case_name.hpp"
#include "expected_replies.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef ECHO_CHILD_CONSOLE_LAUNCHER_PATH
#error "ECHO_CHILD_CONSOLE_LAUNCHER_PATH names the launcher that runs inside the console"
#endif

namespace {

using namespace std::string_literals;
using test::win32::anonymous_pipe;
using test::win32::handle_line_size;
using test::win32::OwnedHandle;
using test::win32::PipeEnds;

const test::ExpectedReplies reply(test::child_newline);

enum class Console { pseudo, classic };

struct Setup {
    Console console;
    UINT code_page = 0;  // 0: the console's default
    bool input_on_console = true;   // else a pipe from the test
    bool output_on_console = false; // else pipes to the test
    // The launcher's words for the console as input and as output (see
    // console_launcher_win32.cpp).
    const char* console_input = "console";
    const char* console_output = "console";
};

// Collects what arrives on a pipe until its writers have all gone.
void collect(HANDLE pipe, test::Capture& capture) {
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0) capture.append(buffer, count);
    capture.end();
}

// The launcher and, inside its console, the child; every wait times out.
class ConsoleRun {
public:
    // In a classic console the launcher types what `typed` holds; in a
    // pseudo console the test types with type().
    ConsoleRun(const Setup& setup, const std::string& typed = "") {
        test::win32::ChildConsole console;
        if (setup.console == Console::pseudo) {
            PipeEnds keys = anonymous_pipe(true);
            PipeEnds terminal = anonymous_pipe(false);
            // Wine starts the pseudo console's host as a process of its own,
            // whose start can fail as the launcher's can: the same one more
            // try.
            HRESULT made = S_OK;
            const auto create = [&] {
                made = CreatePseudoConsole(COORD{120, 40}, keys.child.get(), terminal.child.get(), 0, &pseudo_console_);
                SetLastError(FAILED(made) && HRESULT_FACILITY(made) == FACILITY_WIN32 ? HRESULT_CODE(made) : ERROR_SUCCESS);
                return SUCCEEDED(made);
            };
            if (!test::win32::create_process("a pseudo console", create, stderr)) {
                pseudo_console_ = nullptr;
                char code[16];
                std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(made));
                launcher_.failure = std::string("CreatePseudoConsole failed with ") + code;
                return;
            }
            keys_ = std::move(keys.parent);
            terminal_ = std::move(terminal.parent);
            // The pseudo console waits for its output to be read.
            terminal_reader_ = std::thread(collect, terminal_.get(), std::ref(terminal_output_));
            console.pseudo_console = pseudo_console_;
            console.creation_flags = 0;
        } else {
            console.creation_flags = CREATE_NEW_CONSOLE;
        }
        // Made after the pseudo console, whose host would otherwise inherit
        // them and keep them open.
        PipeEnds launcher_input = anonymous_pipe(true);
        PipeEnds launcher_output = anonymous_pipe(false);
        PipeEnds launcher_error = anonymous_pipe(false);
        const std::vector<std::string> arguments = {std::to_string(setup.code_page),
                                                    setup.input_on_console ? setup.console_input : "inherited",
                                                    setup.output_on_console ? setup.console_output : "inherited",
                                                    std::to_string(GetCurrentProcessId()), ECHO_CHILD_PATH};
        // In a pseudo console the launcher has nothing to type.
        const HANDLE launcher_stdin = setup.console == Console::pseudo && setup.input_on_console
                                          ? INVALID_HANDLE_VALUE
                                          : launcher_input.child.get();
        launcher_ = test::win32::start_child(ECHO_CHILD_CONSOLE_LAUNCHER_PATH, arguments, launcher_stdin,
                                             launcher_output.child.get(), launcher_error.child.get(), console);
        launcher_input.child.reset();
        launcher_output.child.reset();
        launcher_error.child.reset();
        if (!launcher_.hProcess) return;
        input_ = std::move(launcher_input.parent);
        output_ = std::move(launcher_output.parent);
        error_ = std::move(launcher_error.parent);
        output_reader_ = std::thread(collect, output_.get(), std::ref(report_));
        error_reader_ = std::thread(collect, error_.get(), std::ref(errors_));
        if (setup.console == Console::classic && setup.input_on_console) {
            send(typed);
            close_input();
        }
        // The launcher's first line: the child's process handle, already
        // this process's own.
        const HANDLE child = test::win32::handle_from_line(report_.wait_for(handle_line_size));
        if (!child) {
            launcher_failure_ = errors_.wait_for_end().value_or("");
            return;
        }
        child_ = OwnedHandle(child);
    }

    ~ConsoleRun() {
        // The child holds the launcher's pipes too: both must end before
        // the readers can. The launcher's job holds the child as well, also
        // one that the launcher started but never handed over.
        if (launcher_.hProcess) {
            EXPECT_TRUE(test::win32::end_all(launcher_.job.get(), test::reply_timeout))
                << "the launcher and its child did not end once killed";
            CloseHandle(launcher_.hProcess);
            CloseHandle(launcher_.hThread);
        }
        close_console();
        close_input();
        if (output_reader_.joinable()) output_reader_.join();
        if (error_reader_.joinable()) error_reader_.join();
        if (terminal_reader_.joinable()) terminal_reader_.join();
    }

    ConsoleRun(const ConsoleRun&) = delete;
    ConsoleRun& operator=(const ConsoleRun&) = delete;

    testing::AssertionResult started() const {
        if (!launcher_.hProcess) return test::win32::started(launcher_);
        if (child_.get() == INVALID_HANDLE_VALUE || child_.get() == nullptr) {
            return testing::AssertionFailure() << "the launcher handed over no child: " << launcher_failure_;
        }
        return testing::AssertionSuccess();
    }

    // Keys for the pseudo console, as a terminal sends them: UTF-8, Enter
    // as CR, Ctrl+Z as 0x1A.
    void type(std::string text) {
        for (char& c : text) {
            if (c == '\n') c = '\r';
        }
        DWORD count = 0;
        WriteFile(keys_.get(), text.data(), static_cast<DWORD>(text.size()), &count, nullptr);
    }

    // Bytes for the launcher's standard input: what it types into a classic
    // console, or, with input not on the console, the child's input itself.
    void send(std::string_view bytes) {
        DWORD count = 0;
        WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr);
    }
    void close_input() { input_.reset(); }

    void close_console() {
        if (!pseudo_console_) return;
        ClosePseudoConsole(pseudo_console_);
        pseudo_console_ = nullptr;
        keys_.reset();
    }

    // What came after the handle line: the child's output, or the screen.
    std::string output(std::size_t size) { return report_.wait_for(handle_line_size + size).substr(handle_line_size); }
    std::optional<std::string> whole_output() {
        const auto all = report_.wait_for_end();
        if (!all) return std::nullopt;
        return all->substr(handle_line_size);
    }
    test::Capture& errors() { return errors_; }

    // The child's exit status, or nothing when it did not end in time.
    std::optional<DWORD> child_status() {
        if (WaitForSingleObject(child_.get(), static_cast<DWORD>(test::reply_timeout.count())) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD status = 0;
        GetExitCodeProcess(child_.get(), &status);
        return status;
    }

private:
    HPCON pseudo_console_ = nullptr;
    OwnedHandle keys_;
    OwnedHandle terminal_;
    test::Capture terminal_output_;
    test::win32::StartedChild launcher_{};
    OwnedHandle child_;
    OwnedHandle input_;
    OwnedHandle output_;
    OwnedHandle error_;
    test::Capture report_;
    test::Capture errors_;
    std::string launcher_failure_;  // what the launcher said when it handed over no child
    std::thread output_reader_;
    std::thread error_reader_;
    std::thread terminal_reader_;
};

// Wine's classic console needs the X display the suite runs with.
bool have_display() { return std::getenv("DISPLAY") != nullptr; }
// arm64 Wine under qemu has none (its X11 driver does not come up there):
// the classic console's cases are the x86 Windows builds' alone.
constexpr bool classic_console_tested =
#ifdef ECHO_CHILD_NO_CLASSIC_CONSOLE
    false;
#else
    true;
#endif
constexpr const char* no_display =
    "no X display for Wine's console window: run the suite through cmake/scripts/wine-server.sh, which starts Xvfb "
    "(tools/install-dependencies installs xvfb)";

struct TypedCase {
    const char* name;
    UINT code_page;
    std::string typed;    // \n is Enter, \x1a Ctrl+Z
    std::string replies;  // after the announcement
    // The launcher's word for the console as input: with or without
    // processed input (ENABLE_PROCESSED_INPUT), or without line input.
    const char* console_input = "console";
    // Wine's pseudo console decodes the terminal's UTF-8 in the pieces it
    // happens to read from its pipe, so a long burst of non-ASCII keys loses
    // the characters cut at their edges; a terminal sends keys as typed.
    bool classic_only = false;
};

const std::string non_ascii = "caf\xc3\xa9 \xe2\x82\xac" "5 \xe4\xb8\xad\xe6\x96\x87";  // café €5 中文

// A line longer than the program's 64 KiB input buffer, of characters of
// every UTF-8 length: the reads that fill the buffer ask for fewer and fewer
// characters, down to a room too small for a whole one, where a character
// is handed out in parts, and to a read of a lone high surrogate, which
// waits for its partner.
std::string long_line() {
    std::string line;
    for (int i = 0; i < 7000; ++i) line += "\xf0\x9f\x98\x80" "a\xc3\xa9\xe4\xb8\xad";  // 😀aé中
    return line;
}

std::string burst_input() {
    std::string input;
    for (int i = 0; i < 100; ++i) input += "line " + std::to_string(i) + "\n";
    return input + "exit\n";
}

std::string burst_replies() {
    std::string replies;
    for (int i = 0; i < 100; ++i) replies += reply.echo("line " + std::to_string(i));
    return replies + reply.echo("exit") + reply.stopping();
}

const std::string letters_8191(8191, 'a');
const std::string letters_8192(8192, 'a');
const std::string letters_16384(16384, 'a');

// The child reads at most 8,192 units at a time: a line of 8,192 or 16,384
// letters has a Ctrl+Z after it begin a read, one of 8,191 letters its
// line feed come in a read of its own (Enter is CR LF). Without line input
// each key may be a read of its own.
const TypedCase typed_cases[] = {
    {"lines", 0, "hello\nworld\nExit\nnever read\n", reply.echo("hello") + reply.echo("world") + reply.echo("Exit") + reply.stopping()},
    {"a burst", 0, burst_input(), burst_replies()},
    {"a line longer than the input buffer", 0, long_line() + "\nexit\n", reply.echo(long_line()) + reply.echo("exit") + reply.stopping(), "console", true},
    {"Ctrl+Z inside a line, then at a line's start", 0, "a\x1a" "b\n\x1a\nnever read\n", reply.echo("a\x1a" "b") + reply.stopping()},
    {"Ctrl+Z at a line's start before text", 0, "x\n\x1amore\n", reply.echo("x") + reply.stopping()},
    {"Ctrl+Z at a line's start without processed input", 0, "\x1a\nexit\n", reply.echo("\x1a") + reply.echo("exit") + reply.stopping(), "unprocessed"},
    {"Ctrl+Z after a line of 8192 letters", 0, letters_8192 + "\x1a" "b\nexit\n", reply.echo(letters_8192 + "\x1a" "b") + reply.echo("exit") + reply.stopping(), "console", true},
    {"Ctrl+Z after a line of 16384 letters", 0, letters_16384 + "\x1a" "b\nexit\n", reply.echo(letters_16384 + "\x1a" "b") + reply.echo("exit") + reply.stopping(), "console", true},
    {"a line feed in a read of its own after 8191 letters", 0, letters_8191 + "\nexit\n", reply.echo(letters_8191) + reply.echo("exit") + reply.stopping(), "console", true},
    {"Ctrl+Z inside a line without line input", 0, "a\x1a" "b\nexit\n", reply.echo("a\x1a" "b") + reply.echo("exit") + reply.stopping(), "raw", true},
    {"Ctrl+Z alone without line input", 0, "\x1a", reply.stopping(), "raw", true},
    {"non-ASCII at code page 437", 437, non_ascii + "\nexit\n", reply.echo(non_ascii) + reply.echo("exit") + reply.stopping()},
    {"non-ASCII at code page 850", 850, non_ascii + "\nexit\n", reply.echo(non_ascii) + reply.echo("exit") + reply.stopping()},
    {"non-ASCII at code page 1252", 1252, non_ascii + "\nexit\n", reply.echo(non_ascii) + reply.echo("exit") + reply.stopping()},
    {"non-ASCII at code page 65001", 65001, non_ascii + "\nexit\n", reply.echo(non_ascii) + reply.echo("exit") + reply.stopping()},
};

void PrintTo(const TypedCase& c, std::ostream* out) { *out << c.name; }

// Where two outputs part, briefly: a long line's whole text says little.
std::string difference(const std::string& seen, const std::string& expected) {
    std::size_t at = 0;
    while (at < seen.size() && at < expected.size() && seen[at] == expected[at]) ++at;
    const std::size_t from = at < 20 ? 0 : at - 20;
    return std::to_string(seen.size()) + " bytes, " + std::to_string(expected.size()) + " expected, first difference at " +
           std::to_string(at) + ": \"" + seen.substr(from, 60) + "\" instead of \"" + expected.substr(from, 60) + "\"";
}

class TypedTest : public testing::TestWithParam<TypedCase> {};

// Typed at the console, echoed to a pipe.
TEST_P(TypedTest, EchoesWhatWasTypedAsUtf8) {
    const TypedCase& c = GetParam();
    const std::string expected = reply.announcement() + c.replies;
    for (const Console console : {Console::pseudo, Console::classic}) {
        SCOPED_TRACE(console == Console::pseudo ? "pseudo console" : "classic console");
        if (console == Console::pseudo && c.classic_only) continue;
        if (console == Console::classic && !classic_console_tested) continue;
        if (console == Console::classic && !have_display()) {
            ADD_FAILURE() << no_display;
            continue;
        }
        struct Setup setup{console, c.code_page};
        setup.console_input = c.console_input;
        ConsoleRun run(setup, c.typed);
        ASSERT_TRUE(run.started());
        if (console == Console::pseudo) run.type(c.typed);
        const std::string output = run.output(expected.size());
        EXPECT_TRUE(output == expected) << difference(output, expected);
        EXPECT_EQ(run.child_status(), 0u);
        EXPECT_EQ(run.errors().wait_for(reply.error_line().size()), reply.error_line());
    }
}

INSTANTIATE_TEST_SUITE_P(Console, TypedTest, testing::ValuesIn(typed_cases), test::CaseName());

// Each line answered before the next is typed.
TEST(PseudoConsole, AnswersEachLineBeforeTheNextIsTyped) {
    ConsoleRun run({Console::pseudo});
    ASSERT_TRUE(run.started());
    std::string expected = reply.announcement();
    EXPECT_EQ(run.output(expected.size()), expected);
    for (const std::string line : {"one", "two", "three", "exit"}) {
        run.type(line + "\n");
        expected += reply.echo(line);
        if (line == "exit") expected += reply.stopping();
        EXPECT_EQ(run.output(expected.size()), expected);
    }
    EXPECT_EQ(run.child_status(), 0u);
}

// Closing the pseudo console ends every process attached to it, on Windows
// and under Wine alike: the child, waiting in its read, must have answered
// what it was given, and must not outlive the console.
TEST(PseudoConsole, EndsWhenTheConsoleCloses) {
    ConsoleRun run({Console::pseudo});
    ASSERT_TRUE(run.started());
    run.type("hello\n");
    const std::string expected = reply.announcement() + reply.echo("hello");
    EXPECT_EQ(run.output(expected.size()), expected);
    run.close_console();
    EXPECT_TRUE(run.child_status()) << "the child did not end";
    EXPECT_EQ(run.whole_output(), expected);
}

// The rows of a screen that hold the replies, in order.
std::vector<std::string> reply_rows(const std::string& screen) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string row = screen.substr(start, end - start);
        if (row.rfind("Child ", 0) == 0 || row.rfind("argc=", 0) == 0 || row == "Exit to exit" || row == "stderr output") {
            rows.push_back(row);
        }
    }
    return rows;
}

// Written to the console, shown as the characters themselves: at code page
// 437 neither € nor 中文 has a byte of its own. Also on CONOUT$ opened for
// writing only, as many parents open it, as standard output and error:
// GetConsoleMode refuses such a handle, and it is a console all the same.
TEST(Console, ShowsEveryCharacterOnTheScreen) {
    const std::vector<std::string> expected = {"stderr output", "argc=1", "Exit to exit",
                                               "Child echoing [" + non_ascii + "]", "Child echoing [exit]",
                                               "Child stopping"};
    for (const Console console : {Console::pseudo, Console::classic}) {
        for (const bool input_on_console : {true, false}) {
            for (const char* console_output : {"console", "write-only"}) {
                SCOPED_TRACE((console == Console::pseudo ? "pseudo console, "s : "classic console, "s) +
                             (input_on_console ? "typed, "s : "input from a pipe, "s) + console_output);
                if (console == Console::classic && !classic_console_tested) continue;
                if (console == Console::classic && !have_display()) {
                    ADD_FAILURE() << no_display;
                    continue;
                }
                const std::string input = non_ascii + "\nexit\n";
                struct Setup setup{console, 437, input_on_console, true};
                setup.console_output = console_output;
                ConsoleRun run(setup, input);
                ASSERT_TRUE(run.started());
                if (!input_on_console) {
                    run.send(input);
                    run.close_input();
                } else if (console == Console::pseudo) {
                    run.type(input);
                }
                EXPECT_EQ(run.child_status(), 0u);
                const auto screen = run.whole_output();
                ASSERT_TRUE(screen);
                EXPECT_EQ(reply_rows(*screen), expected) << *screen;
            }
        }
    }
}

// A console handle that cannot do what the child asks of it, as a parent
// may hand over by mistake: the screen buffer as input, which ReadConsoleW
// refuses, is a failed input (status 1); the input buffer as output, which
// WriteConsoleW refuses, takes nothing, and the child goes on without it.
struct WrongHandleCase {
    const char* name;
    bool input_on_console;  // else output on the console
    const char* launcher_word;
    std::string input;    // from a pipe, where input is not on the console
    std::string output;   // what the test's pipe gets
    DWORD status;
};

void PrintTo(const WrongHandleCase& c, std::ostream* out) { *out << c.name; }

class WrongHandleTest : public testing::TestWithParam<WrongHandleCase> {};

TEST_P(WrongHandleTest, EndsAsAFailedStreamDoes) {
    const WrongHandleCase& c = GetParam();
    for (const Console console : {Console::pseudo, Console::classic}) {
        SCOPED_TRACE(console == Console::pseudo ? "pseudo console" : "classic console");
        if (console == Console::classic && !classic_console_tested) continue;
        if (console == Console::classic && !have_display()) {
            ADD_FAILURE() << no_display;
            continue;
        }
        struct Setup setup{console, 0, c.input_on_console, !c.input_on_console};
        if (c.input_on_console) {
            setup.console_input = c.launcher_word;
        } else {
            setup.console_output = c.launcher_word;
        }
        ConsoleRun run(setup);
        ASSERT_TRUE(run.started());
        run.send(c.input);
        run.close_input();
        EXPECT_EQ(run.child_status(), c.status);
        EXPECT_EQ(run.whole_output(), c.output);
    }
}

const WrongHandleCase wrong_handle_cases[] = {
    {"screen buffer as input", true, "screen", "", reply.announcement(), 1},
    {"input buffer as output", false, "keyboard", "hello\nexit\n", "", 0},
};

INSTANTIATE_TEST_SUITE_P(Console, WrongHandleTest, testing::ValuesIn(wrong_handle_cases), test::CaseName());

}  // namespace
