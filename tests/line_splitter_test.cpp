#include "line_splitter.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using echo_child::LineSplitter;

constexpr std::size_t capacity = LineSplitter::capacity;

// A copy of a piece that hand_out gave.
struct TakenPiece {
    std::string text;
    bool starts_line;
    bool ends_line;
};

constexpr std::size_t no_place = static_cast<std::size_t>(-1);

// Takes the pieces that hand_out gives, checking that they start and end
// lines in turn. Unless room is no_place, it gives a place for the text
// with that much room: a text said to be in place must be there, and no
// byte may be written past the room.
class Pieces {
public:
    explicit Pieces(std::size_t room = no_place) : room_(room) {}

    char* text_place(std::size_t& room, bool starts_line) {
        EXPECT_EQ(starts_line, !in_line_);
        if (room_ == no_place) return nullptr;
        place_.assign(room_ + guard, '#');
        room = room_;
        return &place_[0];
    }

    bool operator()(LineSplitter::Piece piece) {
        EXPECT_EQ(piece.starts_line, !in_line_);
        const std::string text(piece.text, piece.size);
        if (piece.in_place != nullptr) {
            EXPECT_EQ(piece.in_place, place_.data());
            EXPECT_EQ(place_.substr(0, piece.size), text) << "the text is not in its place";
        }
        if (room_ != no_place && !place_.empty()) {
            EXPECT_EQ(place_.substr(room_), std::string(guard, '#')) << "written past the room";
        }
        taken.push_back({text, piece.starts_line, piece.ends_line});
        in_line_ = !piece.ends_line;
        return true;
    }

    std::vector<TakenPiece> taken;

private:
    static constexpr std::size_t guard = 64;
    const std::size_t room_;
    std::string place_;
    bool in_line_ = false;
};

// Feeds input in reads of read_size bytes and puts the pieces back together
// into line texts; with a place for texts of room bytes unless no_place.
std::vector<std::string> split(const std::string& input, std::size_t read_size, std::size_t room = no_place) {
    auto buffer = std::make_unique<char[][capacity]>(1);  // too large for a test's stack frame
    LineSplitter splitter(buffer[0]);
    Pieces pieces(room);
    std::size_t position = 0;
    for (bool ended = false; !ended;) {
        const std::size_t size = std::min({read_size, input.size() - position, splitter.space_size()});
        EXPECT_GT(splitter.space_size(), 0u);
        if (size == 0) {
            splitter.end_of_input();
            ended = true;
        } else {
            input.copy(splitter.space(), size, position);
            splitter.filled(size);
            position += size;
        }
        EXPECT_TRUE(splitter.hand_out(pieces));
    }
    std::vector<std::string> lines;
    for (const TakenPiece& piece : pieces.taken) {
        if (piece.starts_line) lines.emplace_back();
        lines.back() += piece.text;
    }
    EXPECT_TRUE(pieces.taken.empty() || pieces.taken.back().ends_line);
    return lines;
}

// The rooms to give texts: no place, too little for most lines, and more
// than the longest piece.
const std::size_t rooms[] = {no_place, 0, 1, 3, 16, 40, capacity + 1};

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
        for (const std::size_t room : {no_place, capacity - 1, capacity, capacity + 1}) {
            for (const std::size_t read_size : {std::size_t{1} << 20, capacity, capacity - 1, std::size_t{4093}}) {
                EXPECT_EQ(split(c.input, read_size, room), c.lines)
                    << c.name << ", read size " << read_size << ", room " << room;
            }
        }
    }
}

// Lines of every length up to a few vectors and blocks of the search, one
// after another, with CR LF and zero bytes among them: copied in place or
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
    for (const std::size_t room : {no_place, std::size_t{0}, std::size_t{50}, std::size_t{200}, capacity + 1}) {
        for (const std::size_t read_size : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                            std::size_t{129}, std::size_t{1000}, capacity}) {
            EXPECT_EQ(split(input, read_size, room), lines) << "read size " << read_size << ", room " << room;
        }
    }
}

}  // namespace

namespace {

// What hand_out gives at once: every complete line of the bytes so far,
// nothing of an unfinished one until the end; a line that fills the buffer
// as a piece, and after it the line's end as an empty piece; and nothing
// more once take has stopped it.
TEST(SplitHandOut, HandsOutWhatIsDueAndStopsWhenTold) {
    auto buffer = std::make_unique<char[][capacity]>(1);
    const auto fill = [](LineSplitter& splitter, const std::string& bytes) {
        bytes.copy(splitter.space(), bytes.size());
        splitter.filled(bytes.size());
    };
    {
        LineSplitter splitter(buffer[0]);
        Pieces pieces;
        fill(splitter, "a\r\nb\nc");
        ASSERT_TRUE(splitter.hand_out(pieces));
        ASSERT_EQ(pieces.taken.size(), 2u);
        EXPECT_EQ(pieces.taken[0].text, "a");
        EXPECT_EQ(pieces.taken[1].text, "b");
        splitter.end_of_input();
        ASSERT_TRUE(splitter.hand_out(pieces));
        ASSERT_EQ(pieces.taken.size(), 3u);
        EXPECT_EQ(pieces.taken[2].text, "c");
        EXPECT_TRUE(pieces.taken[2].ends_line);
        ASSERT_TRUE(splitter.hand_out(pieces));
        EXPECT_EQ(pieces.taken.size(), 3u);
    }
    {
        LineSplitter splitter(buffer[0]);
        Pieces pieces;
        std::fill_n(splitter.space(), capacity, 'x');
        splitter.filled(capacity);
        ASSERT_TRUE(splitter.hand_out(pieces));
        ASSERT_EQ(pieces.taken.size(), 1u);
        EXPECT_EQ(pieces.taken[0].text.size(), capacity);
        EXPECT_FALSE(pieces.taken[0].ends_line);
        EXPECT_EQ(splitter.space_size(), capacity);
        splitter.end_of_input();
        ASSERT_TRUE(splitter.hand_out(pieces));
        ASSERT_EQ(pieces.taken.size(), 2u);
        EXPECT_TRUE(pieces.taken[1].ends_line);
        EXPECT_EQ(pieces.taken[1].text, "");
    }
    {
        LineSplitter splitter(buffer[0]);
        std::vector<std::string> taken;
        struct StopAfterSecond {
            std::vector<std::string>& taken;
            char* text_place(std::size_t&, bool) { return nullptr; }
            bool operator()(LineSplitter::Piece piece) {
                taken.emplace_back(piece.text, piece.size);
                return taken.size() < 2;
            }
        } stop_after_second{taken};
        fill(splitter, "one\ntwo\nthree\n");
        EXPECT_FALSE(splitter.hand_out(stop_after_second));
        EXPECT_EQ(taken, (std::vector<std::string>{"one", "two"}));
    }
}

}  // namespace
