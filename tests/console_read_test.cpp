// What one ReadConsoleW means for the program's input, for every case a
// console gives, also those no test console can produce: a Ctrl+C or
// Ctrl+Break that interrupts the read (Wine's consoles give neither), and a
// read cancelled by CancelSynchronousIo (the suite cancels pipe reads so,
// in child_win32_test.cpp, not console reads). And where a Ctrl+Z ends the
// text of a read.

#include "windows/console_read.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using echo_child::ConsoleRead;
using echo_child::ConsoleReadMeaning;

struct ReadCase {
    const char* name;
    ConsoleRead read;
    ConsoleReadMeaning meaning;
};

const ReadCase read_cases[] = {
    {"a line", {true, 3, false}, ConsoleReadMeaning::text},
    {"a line while the last error is stale", {true, 3, true}, ConsoleReadMeaning::text},
    {"Ctrl+C or Ctrl+Break", {true, 0, true}, ConsoleReadMeaning::read_again},
    {"cancelled, count untouched", {true, ConsoleRead::not_set, true}, ConsoleReadMeaning::read_again},
    {"cancelled, failed", {false, ConsoleRead::not_set, true}, ConsoleReadMeaning::read_again},
    {"failed", {false, ConsoleRead::not_set, false}, ConsoleReadMeaning::failure},
    {"nothing and no interruption", {true, 0, false}, ConsoleReadMeaning::end},
    {"count untouched and no interruption", {true, ConsoleRead::not_set, false}, ConsoleReadMeaning::end},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ConsoleReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleReadTest, MeansWhatTheConsoleMeant) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(echo_child::console_read_meaning(c.read), c.meaning);
}

INSTANTIATE_TEST_SUITE_P(Reads, ConsoleReadTest, testing::ValuesIn(read_cases), test::CaseName());

struct EndCase {
    const char* name;
    std::u16string units;
    bool at_line_start;
    std::size_t text;  // the units before the end
};

const EndCase end_cases[] = {
    {"Ctrl+Z at the start", u"\x1a" u"ab", true, 0},
    {"Ctrl+Z alone at a line's start", u"\x1a", true, 0},
    {"Ctrl+Z alone inside a line", u"\x1a", false, 1},
    {"Ctrl+Z that begins a read inside a line", u"\x1a" u"b\r\n", false, 4},
    {"Ctrl+Z inside a line", u"a\x1a" u"b\r\n", true, 5},
    {"Ctrl+Z after a line feed", u"a\n\x1a" u"b", false, 2},
    {"Ctrl+Z after a carriage return alone", u"a\r\x1a", true, 3},
    {"no Ctrl+Z", u"abc\n", true, 4},
    {"nothing", u"", true, 0},
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class TextBeforeEndTest : public testing::TestWithParam<EndCase> {};

TEST_P(TextBeforeEndTest, EndsAtACtrlZThatBeginsALine) {
    const EndCase& c = GetParam();
    EXPECT_EQ(echo_child::text_before_end(c.units.data(), c.units.size(), c.at_line_start), c.text);
}

INSTANTIATE_TEST_SUITE_P(Reads, TextBeforeEndTest, testing::ValuesIn(end_cases), test::CaseName());

}  // namespace
