/*
 * Starts a child process on Windows with pipes, files or nothing as its standard streams, and lets
 * the parent talk to it, wait for it and measure it. spawn() makes the streams and hands the
 * child's ends to start_child(), which puts the process into a job before it runs. What spawn()
 * returns are plain integers that hold handles; read(), write(), wait() and the other native
 * functions turn them back. Closing the job handle ends the child, so its holder must keep it as
 * long as the child is to live.
 */
#include "child_process.hpp"
#include "child_process_win32.hpp"
#include "wine_start_win32.hpp"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace test {

// The tests build the replies they expect with this line end.
const std::string_view child_newline = "\r\n";

namespace native {

namespace {

HANDLE handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

// Plain handles with no destructor: spawn() closes the child's end itself and either returns or
// closes the parent's.
struct Pipe {
    HANDLE parent_end;
    HANDLE child_end;
};

// Only the child's end is inheritable, so that no other process holds the
// parent's end open.
Pipe make_pipe(bool child_reads, bool child_end_nonblocking) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) throw std::runtime_error("CreatePipe failed");
    // A child that reads gets the read end and the parent the write end; for the child's output it
    // is the other way round.
    Pipe pipe = child_reads ? Pipe{write_end, read_end} : Pipe{read_end, write_end};
    // CreatePipe made both ends inheritable. A child that inherited the write end of its own input
    // would never see that input end.
    SetHandleInformation(pipe.parent_end, HANDLE_FLAG_INHERIT, 0);
    if (child_end_nonblocking) {
        // The mode belongs to this one end, so the parent's reads and writes on the other end
        // still block.
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        if (!SetNamedPipeHandleState(pipe.child_end, &mode, nullptr, nullptr)) {
            throw std::runtime_error("SetNamedPipeHandleState failed");
        }
    }
    return pipe;
}

// One word of a command line, quoted so that the C runtime's start-up splits
// it back out unchanged.
std::string quoted(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) return word;
    std::string result = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only in front of a quote. There n of them become 2n+1, the last
        // one escaping the quote: \" becomes \\\". In front of any other character they are copied
        // as counted.
        result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    result.append(2 * backslashes, '\\');
    return result + "\"";
}

// Opened inheritable, for the child's standard input or output.
HANDLE open_for_child(const std::string& path, DWORD access, DWORD creation) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Others may open the file to read while the child has it, but not to write.
    const HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ, &inheritable, creation,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return file;
}

}  // namespace

// All three pipes are made whatever the options say; ends that no one is to use are closed further
// down.
Spawned spawn(const std::string& program, const ChildOptions& options) {
    if (options.file_size_limit_blocks) throw std::runtime_error("Windows has no file-size limit");
    const Pipe input = make_pipe(true, options.nonblocking_input);
    const Pipe output = make_pipe(false, options.nonblocking_output);
    const Pipe error = make_pipe(false, false);

    // The parent's own read end, not inherited.
    const bool without_input_pipe = options.without_input || !options.input_file.empty();
    const bool watched = options.input_watched && !without_input_pipe;
    HANDLE input_watch = nullptr;
    // This copy outlives the closing of input.child_end below and is not inheritable.
    // PeekNamedPipe needs a read end, so only through such a copy can the parent see what still
    // lies in the input pipe. While it is open the pipe has a reader, so writes do not fail merely
    // because the child has gone.
    if (watched && !DuplicateHandle(GetCurrentProcess(), input.child_end, GetCurrentProcess(), &input_watch, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS)) {
        throw std::runtime_error("cannot keep a read end of the input pipe");
    }
    const HANDLE input_file = options.input_file.empty()
                                  ? INVALID_HANDLE_VALUE
                                  : open_for_child(options.input_file, GENERIC_READ, OPEN_EXISTING);
    const HANDLE output_file = options.output_file.empty()
                                   ? INVALID_HANDLE_VALUE
                                   : open_for_child(options.output_file, GENERIC_WRITE, CREATE_ALWAYS);

    // A missing stream wins over a file, and a file over the pipe.
    const HANDLE child_input = options.without_input                   ? INVALID_HANDLE_VALUE
                               : input_file != INVALID_HANDLE_VALUE ? input_file
                                                                    : input.child_end;
    const HANDLE child_output = options.without_output                  ? INVALID_HANDLE_VALUE
                                : output_file != INVALID_HANDLE_VALUE ? output_file
                                                                      : output.child_end;
    // With error_into_output the same handle may stand for two streams; start_child() lists it for
    // inheritance once.
    const HANDLE child_error = options.without_error       ? INVALID_HANDLE_VALUE
                               : options.error_into_output ? output.child_end
                                                           : error.child_end;
    win32::StartedChild process =
        win32::start_child(program, options.arguments, child_input, child_output, child_error);
    // The parent must drop its copies of the child's ends, whether or not the start succeeded:
    // with a write end still open here, reading the child's output would never come to an end.
    CloseHandle(input.child_end);
    if (input_file != INVALID_HANDLE_VALUE) CloseHandle(input_file);
    if (output_file != INVALID_HANDLE_VALUE) CloseHandle(output_file);
    CloseHandle(output.child_end);
    CloseHandle(error.child_end);
    if (!process.hProcess) {
        throw std::runtime_error("cannot start " + program + ": " + process.failure);
    }
    CloseHandle(process.hThread);

    // Gives the caller the parent's end, or closes it and gives no_pipe when the child has nothing
    // at the other end.
    auto kept = [](HANDLE parent_end, bool without) -> std::intptr_t {
        if (!without) return value(parent_end);
        CloseHandle(parent_end);
        return no_pipe;
    };
    const bool without_output_pipe = options.without_output || !options.output_file.empty();
    // release() gives up ownership of the job; otherwise the destructor of process would close it
    // on return and end the child just started.
    return {value(process.hProcess), kept(input.parent_end, without_input_pipe),
            kept(output.parent_end, without_output_pipe), kept(error.parent_end, options.without_error || options.error_into_output),
            watched ? value(input_watch) : no_pipe, value(process.job.release())};
}

std::size_t read(std::intptr_t pipe, char* buffer, std::size_t capacity) {
    DWORD count = 0;
    // When the last write end is closed and the pipe is empty, ReadFile fails, so the end of the
    // output comes back as 0, as does any other failure.
    if (!ReadFile(handle(pipe), buffer, static_cast<DWORD>(capacity), &count, nullptr)) return 0;
    return count;
}

std::optional<std::size_t> bytes_held(std::intptr_t pipe) {
    DWORD available = 0;
    // Peeking takes no bytes out of the pipe. It also fails once the pipe is empty and its writers
    // have gone, which gives nullopt rather than 0.
    if (!PeekNamedPipe(handle(pipe), nullptr, 0, nullptr, &available, nullptr)) return std::nullopt;
    return available;
}

// Nothing shows whether another process's thread waits in a read or a
// timer: Windows' thread states, where Wine gives them at all, tell no call.
std::optional<Blocked> blocked(std::intptr_t) { return std::nullopt; }

// An empty write is made too: the child reads it as a zero-byte read.
bool write(std::intptr_t pipe, const char* data, std::size_t size) {
    // The test stands at the end so that a size of 0 still makes one call. A write that takes only
    // part of the data is followed by another for the rest.
    do {
        DWORD count = 0;
        if (!WriteFile(handle(pipe), data, static_cast<DWORD>(size), &count, nullptr)) return false;
        data += count;
        size -= count;
    } while (size > 0);
    return true;
}

void close(std::intptr_t pipe) { CloseHandle(handle(pipe)); }

std::optional<Ended> wait(std::intptr_t process, Timeout timeout) {
    // A timeout and a failed wait both give nullopt.
    if (WaitForSingleObject(handle(process), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    // Asked only after the wait has succeeded, since a running process would report STILL_ACTIVE
    // as its code.
    DWORD code = 0;
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetExitCodeProcess(handle(process), &code) || !GetProcessTimes(handle(process), &creation, &exit, &kernel, &user)) {
        throw std::runtime_error("cannot query an ended process");
    }
    return Ended{static_cast<int>(code), win32::processor_time(kernel, user)};
}

bool tells_peak_memory() { return true; }

std::size_t peak_memory_kib(std::intptr_t process) {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!K32GetProcessMemoryInfo(handle(process), &counters, sizeof counters)) {
        throw std::runtime_error("no peak memory for a process");
    }
    // The counter is in bytes and holds the highest value so far, so it never falls: 3145728 bytes
    // give 3072.
    return counters.PeakWorkingSetSize / 1024;
}

// Returns without waiting for the process to go; wait() tells when it has, and reports 137 as the
// exit code if this call ended it.
void kill(std::intptr_t process) { TerminateProcess(handle(process), 128 + 9); }

}  // namespace native

win32::PipeEnds win32::anonymous_pipe(bool child_reads, DWORD size) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Unlike make_pipe() this does not throw, and the ends it returns close themselves.
    if (!CreatePipe(&read_end, &write_end, &attributes, size)) return {};
    PipeEnds ends = child_reads ? PipeEnds{OwnedHandle(write_end), OwnedHandle(read_end)}
                                : PipeEnds{OwnedHandle(read_end), OwnedHandle(write_end)};
    SetHandleInformation(ends.parent.get(), HANDLE_FLAG_INHERIT, 0);
    return ends;
}

namespace {

// What a failed call leaves for its caller: its name and GetLastError(),
// taken before anything else can change that.
win32::StartedChild failed(const char* call) {
    // Value-initialised, so hProcess is null, which is how spawn() recognises a failure.
    win32::StartedChild child{};
    child.failure = std::string(call) + " failed with error " + std::to_string(GetLastError());
    return child;
}

}  // namespace

win32::StartedChild win32::start_child(const std::string& program, const std::vector<std::string>& arguments,
                                       HANDLE input, HANDLE output, HANDLE error, const ChildConsole& console) {
    std::string command_line = native::quoted(program);
    for (const std::string& word : arguments) command_line += " " + native::quoted(word);

    // Each handle once, as CreateProcess takes the list.
    std::vector<HANDLE> inherited;
    // With output and error the same handle, for example, the list holds two entries: input and
    // output.
    for (HANDLE h : {input, output, error}) {
        if (h != INVALID_HANDLE_VALUE && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) {
            inherited.push_back(h);
        }
    }
    const DWORD attribute_count = console.pseudo_console ? 2 : 1;
    SIZE_T size = 0;
    // This call is expected to fail: it only stores the number of bytes needed in size.
    InitializeProcThreadAttributeList(nullptr, attribute_count, 0, &size);
    // Declared before attributes_in_use and so destroyed after it: the list is deleted while its
    // memory still exists.
    const auto storage = std::make_unique<char[]>(size);
    const auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
    if (!InitializeProcThreadAttributeList(attributes, attribute_count, 0, &size)) {
        return failed("InitializeProcThreadAttributeList");
    }
    // The deleter's type from the function itself: on 32-bit x86 it is __stdcall.
    const std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, decltype(&DeleteProcThreadAttributeList)>
        attributes_in_use(attributes, DeleteProcThreadAttributeList);
    // With no handle to pass, none is inherited.
    const BOOL inherit = !inherited.empty();
    // The list keeps a pointer to the array instead of a copy, so inherited must stay unchanged
    // and alive until the process has been created.
    if (inherit && !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                              inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return failed("UpdateProcThreadAttribute (handle list)");
    }
    // The pseudo console handle itself is passed as the value, not a pointer to it.
    if (console.pseudo_console &&
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console.pseudo_console,
                                   sizeof console.pseudo_console, nullptr, nullptr)) {
        return failed("UpdateProcThreadAttribute (pseudo console)");
    }

    STARTUPINFOEXA startup{};
    // The size of the whole extended structure, which goes with EXTENDED_STARTUPINFO_PRESENT
    // below; otherwise the attribute list would not be read.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    startup.lpAttributeList = inherit || console.pseudo_console ? attributes : nullptr;
    // Made before the process, so that a failure up to here leaves no child to clean up.
    OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job.get()) return failed("CreateJobObjectW");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return failed("SetInformationJobObject");
    }
    // Suspended until it is in the job, so that nothing it starts escapes.
    StartedChild process{};
    auto create = [&] {
        return CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, inherit,
                              console.creation_flags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, nullptr,
                              nullptr, &startup.StartupInfo, &process);
    };
    if (!create_process(program.c_str(), create, stderr)) return failed("CreateProcessA");
    // ResumeThread is tried only once the process is in the job; it reports failure as -1 cast to
    // DWORD.
    const char* failed_call = !AssignProcessToJobObject(job.get(), process.hProcess) ? "AssignProcessToJobObject"
                              : ResumeThread(process.hThread) == static_cast<DWORD>(-1) ? "ResumeThread"
                                                                                        : nullptr;
    if (failed_call) {
        // The error code is taken first, as the clean-up calls may change it. A process that never
        // got into the job would not end with it, hence the explicit TerminateProcess.
        StartedChild failure = failed(failed_call);
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return failure;
    }
    // Left in the local variable, the job would be closed on return and take the running child
    // with it.
    process.job = std::move(job);
    return process;
}

// Termination is only requested by the first call, so the count of active processes is polled. It
// is looked at before the deadline, so even a timeout of 0 gets one check.
bool win32::end_all(HANDLE job, std::chrono::milliseconds timeout) {
    TerminateJobObject(job, 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                       nullptr)) {
            return false;
        }
        if (accounting.ActiveProcesses == 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(1);
    }
}

std::chrono::microseconds win32::processor_time(const FILETIME& kernel, const FILETIME& user) {
    // A FILETIME counts 100 ns.
    auto microseconds = [](const FILETIME& time) {
        // The high half is widened to 64 bits before the shift, which 32 bits could not hold. A
        // low half of 156250 with a high half of 0 gives 15625 microseconds; a remainder below one
        // microsecond is dropped.
        return std::chrono::microseconds(((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 10);
    };
    return microseconds(kernel) + microseconds(user);
}

}  // namespace test
