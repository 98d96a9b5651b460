// What the Windows benchmarks share: the lines they send and the size of
// the replies to them, a child started with its input written and its
// standard error read to the end by threads of their own, and the median.
#pragma once

#include "child_process_win32.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace bench {

// LINES numbered lines and the stop word, and the size of all the program
// writes on its standard output for them, line ends as CR LF.
struct EchoInput {
    std::string text;
    std::size_t reply_size;
};

inline EchoInput echo_input(int lines) {
    EchoInput input{"", std::string("argc=1\r\nExit to exit\r\n").size()};
    for (int i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i);
        input.text += line + "\n";
        input.reply_size += line.size() + std::string("Child echoing []\r\n").size();
    }
    input.text += "exit\n";
    input.reply_size += std::string("Child echoing [exit]\r\nChild stopping\r\n").size();
    return input;
}

// The program started on the child's ends of the three pipes, which are
// closed here once it has them; its input written whole and its standard
// error drained, each by a thread of its own. A program that cannot start
// ends the benchmark.
class FedChild {
public:
    FedChild(const std::string& program, const std::string& input, test::win32::PipeEnds& in,
             test::win32::PipeEnds& out, test::win32::PipeEnds& err)
        : child_(test::win32::start_child(program, {}, in.child.get(), out.child.get(), err.child.get())) {
        in.child.reset();
        out.child.reset();
        err.child.reset();
        if (!child_.hProcess) {
            std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), child_.failure.c_str());
            std::exit(2);
        }
        writer_ = std::thread([&input, &in] {
            DWORD count = 0;
            WriteFile(in.parent.get(), input.data(), static_cast<DWORD>(input.size()), &count, nullptr);
            in.parent.reset();
        });
        error_reader_ = std::thread([&err] {
            char buffer[256];
            DWORD count = 0;
            while (ReadFile(err.parent.get(), buffer, sizeof buffer, &count, nullptr) && count > 0) {
            }
        });
    }
    FedChild(const FedChild&) = delete;
    FedChild& operator=(const FedChild&) = delete;

    // Waits for the program to end, once its output has ended, and for both threads.
    void wait() {
        WaitForSingleObject(child_.hProcess, INFINITE);
        writer_.join();
        error_reader_.join();
    }

    HANDLE main_thread() const { return child_.hThread; }

    ~FedChild() {
        if (writer_.joinable()) wait();
        CloseHandle(child_.hProcess);
        CloseHandle(child_.hThread);
    }

private:
    test::win32::StartedChild child_;
    std::thread writer_;
    std::thread error_reader_;
};

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
