#pragma once

// What echo_child writes, as its tests, its fuzz target and its benchmark
// expect it, each line ended as the program at hand ends it: "\n" on the
// streams in memory and from a POSIX child, "\r\n" from a Windows child.

#include <string>
#include <string_view>

namespace test {

class ExpectedReplies {
public:
    explicit constexpr ExpectedReplies(std::string_view newline) : newline_(newline) {}

    std::string announcement(unsigned argc = 1) const { return line("argc=" + std::to_string(argc)) + line("Exit to exit"); }
    std::string echo(std::string_view text) const { return line("Child echoing [" + std::string(text) + "]"); }
    std::string stopping() const { return line("Child stopping"); }
    std::string error_line() const { return line("stderr output"); }

private:
    std::string line(std::string text) const { return text.append(newline_); }

    std::string_view newline_;
};

}  // namespace test
