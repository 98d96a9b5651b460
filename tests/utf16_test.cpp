// The conversion between a console's UTF-16 and the program's UTF-8: the
// same text whatever the reads and writes cut it into, and U+FFFD for what
// is no text.

#include "windows/utf16.hpp"

#include "case_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using echo_child::Utf16FromUtf8;
using echo_child::Utf8FromUtf16;

const std::size_t piece_sizes[] = {1, 2, 3, 4, 5, 7, 1000};

// The text converted in pieces of the given size, each into a buffer of
// just the room the converter asks for, then finished where it can be.
std::string to_utf8(const std::u16string& text, std::size_t piece) {
    Utf8FromUtf16 converter;
    std::string converted;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t count = std::min(piece, text.size() - at);
        std::vector<char> room(Utf8FromUtf16::room_needed(count));
        converted.append(room.data(), converter.convert(text.data() + at, count, room.data()));
    }
    char end[3];
    return converted.append(end, converter.finish(end));
}

std::u16string to_utf16(const std::string& text, std::size_t piece) {
    Utf16FromUtf8 converter;
    std::u16string converted;
    for (std::size_t at = 0; at < text.size(); at += piece) {
        const std::size_t size = std::min(piece, text.size() - at);
        std::vector<char16_t> room(Utf16FromUtf8::room_needed(size));
        converted.append(room.data(), converter.convert(text.data() + at, size, room.data()));
    }
    return converted;
}

struct TextCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// Text that converts both ways unchanged.
const TextCase both_ways[] = {
    {"ASCII with controls", "a\r\n\x1a\x01z", u"a\r\n\x1a\x01z"},
    {"two bytes", "caf\xc3\xa9 \xc2\x80\xdf\xbf", u"caf\u00e9 \u0080\u07ff"},
    {"three bytes", "\xe2\x82\xac" "5 \xe4\xb8\xad\xe6\x96\x87 \xe0\xa0\x80\xef\xbf\xbf",
     u"\u20ac" u"5 \u4e2d\u6587 \u0800\uffff"},
    {"four bytes", "\xf0\x9f\x98\x80!\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", u"\U0001F600!\U00010000\U0010FFFF"},
};

class BothWaysTest : public testing::TestWithParam<TextCase> {};

TEST_P(BothWaysTest, TextIsTheSameHoweverItIsCut) {
    const TextCase& c = GetParam();
    for (const std::size_t piece : piece_sizes) {
        EXPECT_EQ(to_utf8(c.utf16, piece), c.utf8) << "pieces of " << piece;
        EXPECT_TRUE(to_utf16(c.utf8, piece) == c.utf16) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Text, BothWaysTest, testing::ValuesIn(both_ways), test::CaseName());

// Bytes that are no UTF-8: one U+FFFD for each longest start of a sequence
// that goes wrong, and the byte that showed it wrong read afresh.
const TextCase invalid_utf8[] = {
    {"lone continuation bytes", "a\x80\xbf" "b", u"a\ufffd\ufffdb"},
    {"bytes no sequence starts with", "\xc0\xc1\xf5\xff", u"\ufffd\ufffd\ufffd\ufffd"},
    {"overlong forms", "\xc0\xaf\xe0\x80\xaf\xf0\x80\x80\xaf", u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"},
    {"surrogates", "\xed\xa0\x80\xed\xbf\xbf", u"\ufffd\ufffd\ufffd\ufffd\ufffd\ufffd"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
    {"cut short by another character", "\xe2\x82" "a\xf0\x9f\x98" "\xc3\xa9", u"\ufffd" u"a\ufffd\u00e9"},
    {"cut short by a line end", "x\xe4\xb8\r\n", u"x\ufffd\r\n"},
    // 0x7F lies just below the continuation bytes' range.
    {"a lead byte before 0x7F", "a\xc2\x7f" "b\xe2\x7f\xf0\x7f", u"a\ufffd\x7f" u"b\ufffd\x7f\ufffd\x7f"},
    {"a continuation byte before 0x7F", "\xe2\x82\x7f\xf0\x9f\x98\x7f", u"\ufffd\x7f\ufffd\x7f"},
};

class InvalidUtf8Test : public testing::TestWithParam<TextCase> {};

TEST_P(InvalidUtf8Test, BecomesReplacementCharacters) {
    const TextCase& c = GetParam();
    for (const std::size_t piece : piece_sizes) {
        EXPECT_TRUE(to_utf16(c.utf8, piece) == c.utf16) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, InvalidUtf8Test, testing::ValuesIn(invalid_utf8), test::CaseName());

// A sequence cut at the end of a write waits for the next write, however
// many writes it takes to arrive.
TEST(Utf16FromUtf8, CarriesAnUnfinishedSequenceIntoTheNextWrite) {
    Utf16FromUtf8 converter;
    char16_t room[8];
    EXPECT_EQ(converter.convert("ab\xf0", 3, room), 2u);
    EXPECT_EQ(converter.convert("\x9f", 1, room), 0u);
    EXPECT_EQ(converter.convert("", 0, room), 0u);
    ASSERT_EQ(converter.convert("\x98\x80" "c", 3, room), 3u);
    EXPECT_EQ(room[0], 0xD83D);
    EXPECT_EQ(room[1], 0xDE00);
    EXPECT_EQ(room[2], u'c');
}

// Surrogates without their partner, from a console that holds any 16-bit
// units: U+FFFD each, a high one at the very end included.
const TextCase lone_surrogates[] = {
    {"lone low", "a\xef\xbf\xbd" "b", u"a\xdc00" u"b"},
    {"high before a non-surrogate", "\xef\xbf\xbd" "b", u"\xd800" u"b"},
    {"two highs then a pair", "\xef\xbf\xbd\xf0\x90\x80\x80", u"\xd800\xd800\xdc00"},
    {"high at the end", "a\xef\xbf\xbd", u"a\xdbff"},
};

class LoneSurrogateTest : public testing::TestWithParam<TextCase> {};

TEST_P(LoneSurrogateTest, BecomesAReplacementCharacter) {
    const TextCase& c = GetParam();
    for (const std::size_t piece : piece_sizes) {
        EXPECT_EQ(to_utf8(c.utf16, piece), c.utf8) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Units, LoneSurrogateTest, testing::ValuesIn(lone_surrogates), test::CaseName());

// Each edge of the surrogate ranges, D800-DBFF high and DC00-DFFF low: the
// units beside them are characters, a pair is a high one then a low one,
// and anything else, a pair reversed included, is U+FFFD for each. The
// first and the last pair are in both_ways above.
const TextCase surrogate_edges[] = {
    {"D7FF, below the highs", "\xed\x9f\xbf" "b", u"\xd7ff" u"b"},
    {"E000, above the lows", "\xee\x80\x80" "b", u"\xe000" u"b"},
    {"D800 DFFF", "\xf0\x90\x8f\xbf", u"\xd800\xdfff"},
    {"DBFF DC00", "\xf4\x8f\xb0\x80", u"\xdbff\xdc00"},
    {"D800 before D7FF", "\xef\xbf\xbd\xed\x9f\xbf", u"\xd800\xd7ff"},
    {"D800 before E000", "\xef\xbf\xbd\xee\x80\x80", u"\xd800\xe000"},
    {"lone DC00 twice", "a\xef\xbf\xbd\xef\xbf\xbd" "b", u"a\xdc00\xdc00" u"b"},
    {"lone DFFF", "a\xef\xbf\xbd" "b", u"a\xdfff" u"b"},
    {"D800 then DBFF DC00", "a\xef\xbf\xbd\xf4\x8f\xb0\x80" "b", u"a\xd800\xdbff\xdc00" u"b"},
    {"DC00 D800 reversed", "\xef\xbf\xbd\xef\xbf\xbd" "b", u"\xdc00\xd800" u"b"},
    {"DFFF DBFF reversed, at the end", "\xef\xbf\xbd\xef\xbf\xbd", u"\xdfff\xdbff"},
};

class SurrogateEdgeTest : public testing::TestWithParam<TextCase> {};

TEST_P(SurrogateEdgeTest, PairsOnlyAHighSurrogateWithTheLowOneAfterIt) {
    const TextCase& c = GetParam();
    for (const std::size_t piece : piece_sizes) {
        EXPECT_EQ(to_utf8(c.utf16, piece), c.utf8) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Units, SurrogateEdgeTest, testing::ValuesIn(surrogate_edges), test::CaseName());

// Each edge of the lead bytes and of the first byte that may follow them:
// C2-DF lead two bytes, E0-EF three (E0 from A0 on, ED up to 9F), F0-F4
// four (F0 from 90 on, F4 up to 8F); C0, C1 and F5 on lead none. ED A0
// and F4 90 are in invalid_utf8 above.
const TextCase lead_byte_edges[] = {
    {"C1, no lead", "\xc1\x80", u"\ufffd\ufffd"},
    {"C2, the first lead", "\xc2\x80", u"\u0080"},
    {"DF then E0", "\xdf\xbf\xe0\xa0\x80", u"\u07ff\u0800"},
    {"E0 before 9F, overlong", "\xe0\x9f\xbf", u"\ufffd\ufffd\ufffd"},
    {"EC and EE, beside ED", "\xec\xbf\xbf\xee\x80\x80", u"\ucfff\ue000"},
    {"ED before 9F, the last below the surrogates", "\xed\x9f\xbf", u"\ud7ff"},
    {"EF then F0", "\xef\xbf\xbf\xf0\x90\x80\x80", u"\uffff\U00010000"},
    {"F0 before 8F, overlong", "\xf0\x8f\xbf\xbf", u"\ufffd\ufffd\ufffd\ufffd"},
    {"F3 then F4 before 8F", "\xf3\xbf\xbf\xbf\xf4\x8f\xbf\xbf", u"\U000FFFFF\U0010FFFF"},
    {"F5, no lead", "\xf5\x80\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},
};

class LeadByteEdgeTest : public testing::TestWithParam<TextCase> {};

TEST_P(LeadByteEdgeTest, DecodesOnlyTheSequencesALeadByteStarts) {
    const TextCase& c = GetParam();
    for (const std::size_t piece : piece_sizes) {
        EXPECT_TRUE(to_utf16(c.utf8, piece) == c.utf16) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, LeadByteEdgeTest, testing::ValuesIn(lead_byte_edges), test::CaseName());

// The room a converter asks for is enough for the worst case of a piece.
TEST(Utf8FromUtf16, NeverWritesPastTheRoomItAskedFor) {
    Utf8FromUtf16 converter;
    const char16_t high[] = {0xD800};
    char room[Utf8FromUtf16::room_needed(2) + 1];
    room[Utf8FromUtf16::room_needed(2)] = 'x';
    EXPECT_EQ(converter.convert(high, 1, room), 0u);
    const char16_t worst[] = {0x4E2D, 0x4E2D};  // the waiting high one becomes U+FFFD first
    EXPECT_EQ(converter.convert(worst, 2, room), Utf8FromUtf16::room_needed(2));
    EXPECT_EQ(room[Utf8FromUtf16::room_needed(2)], 'x');
}

}  // namespace
