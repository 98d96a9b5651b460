// What one successful ReadConsoleW means for the program's input, for every
// case a console gives, also those no test console can produce (a Ctrl+C or
// Ctrl+Break that interrupts the read).

#include "console_read.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

namespace {

using echo_child::ConsoleRead;
using echo_child::ConsoleReadMeaning;

struct ReadCase {
    const char* name;
    ConsoleRead read;
    bool processed_input;
    ConsoleReadMeaning meaning;
};

const ReadCase read_cases[] = {
    {"a line", {3, false, u'a'}, true, ConsoleReadMeaning::text},
    {"a line while the last error is stale", {3, true, u'a'}, true, ConsoleReadMeaning::text},
    {"Ctrl+Z at the start", {3, false, 0x1A}, true, ConsoleReadMeaning::end},
    {"Ctrl+Z alone", {1, false, 0x1A}, true, ConsoleReadMeaning::end},
    {"Ctrl+Z without processed input", {3, false, 0x1A}, false, ConsoleReadMeaning::text},
    {"Ctrl+C or Ctrl+Break", {0, true, 0}, true, ConsoleReadMeaning::read_again},
    {"cancelled, count untouched", {ConsoleRead::not_set, true, 0}, true, ConsoleReadMeaning::read_again},
    {"nothing and no interruption", {0, false, 0}, true, ConsoleReadMeaning::end},
    {"count untouched and no interruption", {ConsoleRead::not_set, false, 0}, true, ConsoleReadMeaning::end},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ConsoleReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleReadTest, MeansWhatTheConsoleMeant) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(echo_child::console_read_meaning(c.read, c.processed_input), c.meaning);
}

INSTANTIATE_TEST_SUITE_P(Reads, ConsoleReadTest, testing::ValuesIn(read_cases), test::CaseName());

}  // namespace
