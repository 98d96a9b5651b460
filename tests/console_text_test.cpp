// The program's text on a console, with the test as the console: every
// sequence of reads and writes a console may give, also those no test
// console can produce (a read that fails after a lone high surrogate, a
// write refused after one that succeeded).

#include "windows/console_text.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using echo_child::ConsoleRead;
using echo_child::ConsoleUnits;
using echo_child::FirstConsoleWrite;
using echo_child::ReadResult;

// One read the console gives: units, or a read that brings none.
struct ScriptedRead {
    std::u16string units;
    ConsoleRead outcome{true, 0, false};  // for a read that brings no units
};

const ScriptedRead failed{u"", {false, ConsoleRead::not_set, false}};
const ScriptedRead nothing{u"", {true, 0, false}};
const ScriptedRead interrupted{u"", {true, 0, true}};

class ScriptedConsole {
public:
    ScriptedConsole(std::vector<ScriptedRead> reads, bool processes_input)
        : reads_(reads.begin(), reads.end()), processes_input_(processes_input) {}

    // Gives at most wanted units of the next read; the rest comes next time,
    // as a console hands out a line longer than the read.
    ConsoleRead read(char16_t* units, std::size_t wanted) {
        if (reads_.empty()) {
            ADD_FAILURE() << "read past the end of the script";
            return failed.outcome;
        }
        ScriptedRead& next = reads_.front();
        if (next.units.empty()) {
            const ConsoleRead outcome = next.outcome;
            reads_.pop_front();
            return outcome;
        }
        const std::size_t count = next.units.size() < wanted ? next.units.size() : wanted;
        next.units.copy(units, count);
        next.units.erase(0, count);
        if (next.units.empty()) reads_.pop_front();
        return {true, static_cast<uint32_t>(count), false};
    }

    bool processes_input() const { return processes_input_; }

private:
    std::deque<ScriptedRead> reads_;
    bool processes_input_;
};

struct InputCase {
    const char* name;
    std::vector<ScriptedRead> reads;
    std::string text;  // all the reads hand out, as UTF-8
    ReadResult::Status last;
    bool processes_input = true;
    std::size_t capacity = 65536;
};

const std::string replacement = "\xef\xbf\xbd";

const InputCase input_cases[] = {
    {"a line", {{u"hello\r\n"}, nothing}, "hello\r\n", ReadResult::end},
    {"a line feed in a read of its own", {{u"abc\r"}, {u"\n"}, {u"exit\r\n"}, nothing}, "abc\r\nexit\r\n", ReadResult::end},
    {"a character in parts into a buffer of one byte", {{u"\u00e9\u4e2d"}, nothing}, "\xc3\xa9\xe4\xb8\xad", ReadResult::end, true, 1},
    {"Ctrl+Z alone at the start", {{u"\x1a"}, {u"never read"}}, "", ReadResult::end},
    {"Ctrl+Z alone after a line", {{u"x\n"}, {u"\x1a"}, {u"never read"}}, "x\n", ReadResult::end},
    {"Ctrl+Z after a line feed in the same read", {{u"x\n\x1a" u"more\r\n"}, {u"never read"}}, "x\n", ReadResult::end},
    {"Ctrl+Z alone inside a line", {{u"a"}, {u"\x1a"}, {u"b\n"}, {u"\x1a"}}, "a\x1a" "b\n", ReadResult::end},
    {"Ctrl+Z that begins a read inside a line", {{u"aaaa"}, {u"\x1a" u"b\r\n"}, {u"exit\r\n"}, nothing}, "aaaa\x1a" "b\r\nexit\r\n", ReadResult::end},
    {"Ctrl+Z at a line's start without processed input", {{u"\x1a\r\n"}, nothing}, "\x1a\r\n", ReadResult::end, false},
    {"a lone high surrogate before a failed read", {{u"hi"}, {u"\xd800"}, failed}, "hi" + replacement, ReadResult::failure},
    {"a lone high surrogate before a read of nothing", {{u"hi\xd800"}, nothing}, "hi" + replacement, ReadResult::end},
    {"two lone low surrogates", {{u"a\xdc00\xdc00" u"b\n"}, nothing}, "a" + replacement + replacement + "b\n", ReadResult::end},
    {"a surrogate pair across two reads", {{u"\xd83d"}, {u"\xde00\n"}, nothing}, "\xf0\x9f\x98\x80\n", ReadResult::end},
    {"an interrupted read, made again", {{u"a"}, interrupted, {u"b\n"}, nothing}, "ab\n", ReadResult::end},
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class ConsoleInputTest : public testing::TestWithParam<InputCase> {};

TEST_P(ConsoleInputTest, HandsOutTheTextUpToTheEnd) {
    const InputCase& c = GetParam();
    ScriptedConsole console(c.reads, c.processes_input);
    static ConsoleUnits units;
    echo_child::ConsoleInput input;
    std::vector<char> buffer(c.capacity);
    std::string text;
    for (int reads = 0; reads < 1000; ++reads) {
        const ReadResult result = input.read(console, units, buffer.data(), buffer.size());
        if (result.status != ReadResult::data) {
            EXPECT_EQ(result.status, c.last);
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(input.read(console, units, buffer.data(), buffer.size()).status, c.last) << "once ended, it stays so";
            return;
        }
        EXPECT_GT(result.size, 0u);
        text.append(buffer.data(), result.size);
    }
    ADD_FAILURE() << "no end after 1000 reads; so far: " << text;
}

INSTANTIATE_TEST_SUITE_P(Console, ConsoleInputTest, testing::ValuesIn(input_cases), test::CaseName());

// However small the buffer, no read writes past it: each read asks for no
// more units than fit once converted, a surrogate that waited from the read
// before, which becomes U+FFFD there, included.
TEST(ConsoleInput, NeverWritesPastItsBuffer) {
    const std::u16string four_wide = u"\u4e2d\u4e2d\u4e2d\u4e2d";  // 3 bytes each in UTF-8
    const std::vector<ScriptedRead> reads = {
        {u"\xd800"}, {four_wide + four_wide}, {u"\xd83d"}, {u"\xde00" + four_wide + u"\xdbff"}, {four_wide}, nothing};
    const std::string wide = "\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad";
    const std::string text = replacement + wide + wide + "\xf0\x9f\x98\x80" + wide + replacement + wide;
    constexpr std::size_t guard = 16;
    static ConsoleUnits units;
    for (std::size_t capacity = 1; capacity <= 32; ++capacity) {
        SCOPED_TRACE("a buffer of " + std::to_string(capacity) + " bytes");
        ScriptedConsole console(reads, true);
        echo_child::ConsoleInput input;
        std::string buffer(capacity + guard, '#');
        std::string seen;
        ReadResult result{ReadResult::data, 0};
        for (int count = 0; count < 1000 && result.status == ReadResult::data; ++count) {
            result = input.read(console, units, buffer.data(), capacity);
            ASSERT_EQ(buffer.substr(capacity), std::string(guard, '#')) << "written past the buffer";
            ASSERT_LE(result.size, capacity);
            seen.append(buffer.data(), result.size);
        }
        EXPECT_EQ(result.status, ReadResult::end);
        EXPECT_EQ(seen, text);
    }
}

// A console that takes at most `take` units a write, or refuses while
// `refusing`; it keeps what it took.
class RecordingConsole {
public:
    std::size_t write(const char16_t* units, std::size_t count) {
        if (refusing) return 0;
        const std::size_t taken = count < take ? count : take;
        shown.append(units, taken);
        return taken;
    }

    std::size_t take = static_cast<std::size_t>(-1);
    bool refusing = false;
    std::u16string shown;
};

TEST(ConsoleOutput, WritesInPartsUntilAllIsShown) {
    RecordingConsole console;
    console.take = 3;
    static ConsoleUnits units;
    echo_child::ConsoleOutput output;
    const std::string text = "caf\xc3\xa9 \xe2\x82\xac" "5 \xe4\xb8\xad\xe6\x96\x87";
    EXPECT_EQ(output.write_all(console, units, text.data(), text.size()), FirstConsoleWrite::taken);
    EXPECT_EQ(console.shown, u"caf\u00e9 \u20ac" u"5 \u4e2d\u6587");
}

// A byte that starts no sequence is one U+FFFD, and what follows it is read
// afresh: here three lone continuation bytes.
TEST(ConsoleOutput, ShowsEachByteOfNoSequenceAsAReplacementCharacter) {
    RecordingConsole console;
    static ConsoleUnits units;
    echo_child::ConsoleOutput output;
    EXPECT_EQ(output.write_all(console, units, "\xf5\x80\x80\x80", 4), FirstConsoleWrite::taken);
    EXPECT_EQ(console.shown, u"\ufffd\ufffd\ufffd\ufffd");
}

TEST(ConsoleOutput, JoinsACharacterCutBetweenTwoWrites) {
    RecordingConsole console;
    static ConsoleUnits units;
    echo_child::ConsoleOutput output;
    EXPECT_EQ(output.write_all(console, units, "a\xc3", 2), FirstConsoleWrite::taken);
    EXPECT_EQ(output.write_all(console, units, "\xa9" "b", 2), FirstConsoleWrite::taken);
    EXPECT_EQ(console.shown, u"a\u00e9" u"b");
}

// The rest of a refused write is dropped, the start of a character it cut
// included: the next write's first bytes are not joined to it.
TEST(ConsoleOutput, ARefusedWriteLeavesNoCutCharacterBehind) {
    RecordingConsole console;
    static ConsoleUnits units;
    echo_child::ConsoleOutput output;
    console.refusing = true;
    EXPECT_EQ(output.write_all(console, units, "a\xc3", 2), FirstConsoleWrite::refused);
    console.refusing = false;
    EXPECT_EQ(output.write_all(console, units, "\xa9" "b", 2), FirstConsoleWrite::taken);
    EXPECT_EQ(console.shown, u"\ufffd" u"b");
}

TEST(ConsoleOutput, TellsWhenNoWriteWasMade) {
    RecordingConsole console;
    static ConsoleUnits units;
    echo_child::ConsoleOutput output;
    EXPECT_EQ(output.write_all(console, units, "\xe4\xb8", 2), FirstConsoleWrite::none);
    EXPECT_EQ(output.write_all(console, units, "\xad", 1), FirstConsoleWrite::taken);
    EXPECT_EQ(console.shown, u"\u4e2d");
}

}  // namespace
