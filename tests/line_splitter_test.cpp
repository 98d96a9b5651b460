#include "line_splitter.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using echo_child::Fragment;
using echo_child::LineSplitter;

constexpr std::size_t capacity = LineSplitter::capacity;

// Feeds input in reads of read_size bytes and puts the fragments back
// together into line texts, checking that they start and end lines in turn.
std::vector<std::string> split(const std::string& input, std::size_t read_size) {
    auto buffer = std::make_unique<char[][capacity]>(1);  // too large for a test's stack frame
    LineSplitter splitter(buffer[0]);
    std::vector<std::string> lines;
    bool in_line = false;
    std::size_t position = 0;
    for (;;) {
        Fragment fragment;
        while (splitter.next(fragment)) {
            EXPECT_EQ(fragment.starts_line, !in_line);
            if (fragment.starts_line) lines.emplace_back();
            lines.back().append(fragment.text, fragment.size);
            in_line = !fragment.ends_line;
        }
        if (splitter.finished()) break;
        const std::size_t size = std::min({read_size, input.size() - position, splitter.space_size()});
        EXPECT_GT(splitter.space_size(), 0u);
        if (size == 0) {
            splitter.end_of_input();
        } else {
            input.copy(splitter.space(), size, position);
            splitter.filled(size);
            position += size;
        }
    }
    EXPECT_FALSE(in_line);
    return lines;
}

struct SplitCase {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
};

using namespace std::string_literals;

const SplitCase split_cases[] = {
    {"no input", "", {}},
    {"one line", "hello\n", {"hello"}},
    {"empty lines", "\n\n", {"", ""}},
    {"last line without line feed", "a\nbc", {"a", "bc"}},
    {"CR LF is a line end", "a\r\nb\r\n", {"a", "b"}},
    {"lone CR is a byte", "a\rb\n", {"a\rb"}},
    {"CR at the end of input is a byte", "a\r", {"a\r"}},
    {"only the CR next to LF goes", "\r\r\n", {"\r"}},
    {"empty line in CR LF", "\r\n", {""}},
    {"text ends at a zero byte", "ab\0cd\n"s, {"ab"}},
    {"zero byte first", "\0x\nnext\n"s, {"", "next"}},
    {"zero byte before CR LF", "x\0\r\n"s, {"x"}},
    {"CR before zero byte is text", "x\r\0\n"s, {"x\r"}},
    {"zero byte in an unended last line", "ab\0c"s, {"ab"}},
    {"zero byte in a line moved to the front", "a\nbc\0de\nf\0\n"s, {"a", "bc", "f"}},
    {"every other byte passes", "\x01\x1a\x7f\xff%s\t\n", {"\x01\x1a\x7f\xff%s\t"}},
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesTheSameLinesForEveryReadSize) {
    const SplitCase& c = GetParam();
    for (std::size_t read_size = 1; read_size <= c.input.size() + 1; ++read_size) {
        EXPECT_EQ(split(c.input, read_size), c.lines) << "read size " << read_size;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, SplitTest, testing::ValuesIn(split_cases), test::CaseName());

// Lines around and past the buffer's size, with a CR on the boundary where
// a full buffer is handed out.
TEST(SplitLongLines, LinesLongerThanTheBufferComeWhole) {
    const std::string full(capacity - 1, 'x');
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"exactly the buffer", std::string(capacity, 'y') + "\n", {std::string(capacity, 'y')}},
        {"three buffers and a bit", std::string(3 * capacity + 7, 'z') + "\nend\n",
         {std::string(3 * capacity + 7, 'z'), "end"}},
        {"CR LF across the boundary", full + "\r\nnext\n", {full, "next"}},
        {"CR on the boundary, then a byte", full + "\rq\n", {full + "\rq"}},
        {"CR on the boundary, then the end", full + "\r", {full + "\r"}},
        {"zero byte early in a long line", "Exit"s + '\0' + std::string(2 * capacity, 'j') + "\nafter\n",
         {"Exit", "after"}},
        {"unended long line", std::string(capacity + 1, 'u'), {std::string(capacity + 1, 'u')}},
    };
    for (const auto& c : cases) {
        for (const std::size_t read_size : {std::size_t{1} << 20, capacity, capacity - 1, std::size_t{4093}}) {
            EXPECT_EQ(split(c.input, read_size), c.lines) << c.name << ", read size " << read_size;
        }
    }
}

}  // namespace

namespace {

// finished() is true only once the input has ended and the last line has
// been handed out whole: not while lines wait in the buffer, nor while a
// line's last piece, its end, is still to come.
TEST(SplitEnd, FinishedOnlyOnceEveryLineIsOut) {
    auto buffer = std::make_unique<char[][capacity]>(1);
    Fragment fragment;
    {
        LineSplitter splitter(buffer[0]);
        const std::string input = "a\nb";
        input.copy(splitter.space(), input.size());
        splitter.filled(input.size());
        splitter.end_of_input();
        EXPECT_FALSE(splitter.finished());
        ASSERT_TRUE(splitter.next(fragment));
        EXPECT_FALSE(splitter.finished());
        ASSERT_TRUE(splitter.next(fragment));
        EXPECT_TRUE(splitter.finished());
    }
    {
        LineSplitter splitter(buffer[0]);
        std::fill_n(splitter.space(), capacity, 'x');
        splitter.filled(capacity);
        ASSERT_TRUE(splitter.next(fragment));
        ASSERT_FALSE(fragment.ends_line);
        splitter.end_of_input();
        EXPECT_FALSE(splitter.finished());
        ASSERT_TRUE(splitter.next(fragment));
        EXPECT_TRUE(fragment.ends_line);
        EXPECT_EQ(fragment.size, 0u);
        EXPECT_TRUE(splitter.finished());
    }
}

}  // namespace
