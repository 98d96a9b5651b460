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

// Takes the plain pieces in place as an echo would, and puts them back
// together into line texts: each piece's text must be at the place given,
// and no byte written past the room given.
class PiecesInPlace {
public:
    PiecesInPlace(std::vector<std::string>& lines, bool& in_line, std::size_t room)
        : lines_(lines), in_line_(in_line), room_(room), place_(room + guard, '#') {}

    char* open_line(std::size_t& room) { return give(room, true); }
    char* continue_line(std::size_t& room) { return give(room, false); }

    bool close_line(const char* text, std::size_t size) {
        take(text, size);
        in_line_ = false;
        return true;
    }
    void leave_open(std::size_t size) {
        take(place_.data(), size);
        in_line_ = true;
    }

private:
    static constexpr std::size_t guard = 64;

    char* give(std::size_t& room, bool starts_line) {
        EXPECT_EQ(starts_line, !in_line_);
        starts_line_ = starts_line;
        room = room_;
        place_.assign(room_ + guard, '#');
        return &place_[0];
    }

    void take(const char* text, std::size_t size) {
        EXPECT_EQ(place_.substr(0, size), std::string(text, size)) << "the text is not in its place";
        EXPECT_EQ(place_.substr(room_), std::string(guard, '#')) << "written past the room";
        if (starts_line_) lines_.emplace_back();
        lines_.back().append(place_, 0, size);
    }

    std::vector<std::string>& lines_;
    bool& in_line_;
    const std::size_t room_;
    std::string place_;
    bool starts_line_ = false;
};

constexpr std::size_t no_pieces_in_place = static_cast<std::size_t>(-1);

// Feeds input in reads of read_size bytes and puts the fragments back
// together into line texts, checking that they start and end lines in turn.
// Unless room is no_pieces_in_place, the plain pieces are taken in place,
// with that much room each, before each fragment.
std::vector<std::string> split(const std::string& input, std::size_t read_size,
                               std::size_t room = no_pieces_in_place) {
    auto buffer = std::make_unique<char[][capacity]>(1);  // too large for a test's stack frame
    LineSplitter splitter(buffer[0]);
    std::vector<std::string> lines;
    bool in_line = false;
    std::size_t position = 0;
    for (;;) {
        Fragment fragment;
        if (room != no_pieces_in_place) {
            PiecesInPlace pieces(lines, in_line, room);
            EXPECT_TRUE(splitter.take_plain_pieces(pieces));
        }
        if (splitter.next(fragment)) {
            EXPECT_EQ(fragment.starts_line, !in_line);
            if (fragment.starts_line) lines.emplace_back();
            lines.back().append(fragment.text, fragment.size);
            in_line = !fragment.ends_line;
            continue;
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

// The rooms to take plain pieces with: none, too little for most lines,
// and more than the longest piece.
const std::size_t rooms[] = {no_pieces_in_place, 0, 1, 3, 16, 40, capacity + 1};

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

TEST_P(SplitTest, GivesTheSameLinesForEveryReadSizeAndRoomInPlace) {
    const SplitCase& c = GetParam();
    for (const std::size_t room : rooms) {
        for (std::size_t read_size = 1; read_size <= c.input.size() + 1; ++read_size) {
            EXPECT_EQ(split(c.input, read_size, room), c.lines) << "read size " << read_size << ", room " << room;
        }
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
        for (const std::size_t room : {no_pieces_in_place, capacity - 1, capacity, capacity + 1}) {
            for (const std::size_t read_size : {std::size_t{1} << 20, capacity, capacity - 1, std::size_t{4093}}) {
                EXPECT_EQ(split(c.input, read_size, room), c.lines)
                    << c.name << ", read size " << read_size << ", room " << room;
            }
        }
    }
}

// Lines of every length up to a few vectors and blocks of the search, one
// after another, with CR LF and zero bytes among them: taken in place or
// not, in reads of many sizes, they come out the same.
TEST(SplitInPlace, LinesOfManyLengthsComeOutTheSameWhereverReadsEnd) {
    std::string input;
    std::vector<std::string> lines;
    for (std::size_t length = 0; length <= 300; ++length) {
        std::string text;
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + (length + i) % 26);
        if (length % 7 == 3) text[length / 2] = '\x80';
        std::string line = text;
        if (length % 5 == 1) line += '\r';
        if (length % 11 == 4) {
            line.insert(length / 3, 1, '\0');
            text.resize(length / 3);
        }
        input += line + '\n';
        lines.push_back(text);
    }
    for (const std::size_t long_length : {std::size_t{1000}, std::size_t{5000}, capacity - 1, 2 * capacity + 3}) {
        input += std::string(long_length, 'L') + '\n';
        lines.push_back(std::string(long_length, 'L'));
    }
    for (const std::size_t room : {no_pieces_in_place, std::size_t{0}, std::size_t{50}, std::size_t{200}, capacity + 1}) {
        for (const std::size_t read_size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                            std::size_t{129}, std::size_t{1000}, capacity}) {
            EXPECT_EQ(split(input, read_size, room), lines) << "read size " << read_size << ", room " << room;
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
