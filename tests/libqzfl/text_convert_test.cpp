// Tests of UTF-8 <-> UTF-16 conversion: valid text round-trips, malformed input becomes U+FFFD.
#include "qzfl/text_convert.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/case_names.hpp"

namespace {

using qzfl::utf16ToUtf8;
using qzfl::utf8ToUtf16;

// U+FFFD fits in one UTF-16 unit, so collapseReplacements can compare unit by unit without looking
// at pairs.
constexpr char16_t kReplacement = 0xFFFD;

// Failure messages show code units, since malformed bytes print as nothing useful.
std::string hexUnits(const std::string& text) {
    std::string out;
    char buffer[8];
    for (const char c : text) {
        // Where char is signed, a byte such as C3 would widen to FFFFFFC3 without the cast. With
        // it, each byte takes three characters and the terminator, which fits the buffer.
        std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out;
}

std::string hexUnits(const std::u16string& text) {
    std::string out;
    char buffer[8];
    for (const char16_t c : text) {
        // A surrogate pair shows as its two separate units, so a failure reveals which half is
        // wrong.
        std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(c));
        out += buffer;
    }
    return out;
}

// Reference encoders written from the encoding rules, independent of the code under test.
void appendUtf8(std::string& out, char32_t c) {
    // Keeps the low eight bits of b. The calls below are joined by the comma operator, which runs
    // them left to right, so the lead byte is appended first.
    const auto byte = [&out](char32_t b) { out += static_cast<char>(b); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC shows the split: the top four bits are 2 and give E2, the middle six are 2 and
        // give 82, and the low six are 2C and give AC.
        byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F));
    }
}

// Expects a scalar value: a surrogate code point passed here would be appended as a lone unit,
// which is why the sweep skips that range.
void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        // Taking off 0x10000 leaves twenty bits, ten for each half. For U+1F600 that is F600: the
        // upper ten bits are 3D and give D83D, the lower ten are 200 and give DE00.
        out += static_cast<char16_t>(0xD800 | ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 | ((c - 0x10000) & 0x3FF));
    }
}

// Each case is checked in both directions, so the two strings must be exact encodings of the same
// text, with no malformed part on either side.
struct ValidCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

std::ostream& operator<<(std::ostream& os, const ValidCase& c) { return os << c.name; }

class ValidText : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidText, Utf8ToUtf16GivesTheExpectedUnits) {
    const ValidCase& c = GetParam();
    const std::u16string actual = utf8ToUtf16(c.utf8);
    EXPECT_EQ(actual, c.utf16) << "got " << hexUnits(actual) << ", expected " << hexUnits(c.utf16);
}

TEST_P(ValidText, Utf16ToUtf8GivesTheExpectedBytes) {
    const ValidCase& c = GetParam();
    const std::string actual = utf16ToUtf8(c.utf16);
    EXPECT_EQ(actual, c.utf8) << "got " << hexUnits(actual) << ", expected " << hexUnits(c.utf8);
}

// The First and Last cases sit on both sides of each change in encoding length: 7F and 80, 7FF and
// 800, FFFF and 10000. The Nul case passes explicit lengths, since a string built from the bare
// literal would stop at the zero. A \x escape takes in every hex digit that follows, so the
// character after one must not be a hex digit, as with n and z here.
INSTANTIATE_TEST_SUITE_P(TextConvert, ValidText,
                         testing::Values(ValidCase{"Empty", "", u""},
                                         ValidCase{"Ascii", "raskit: 2-by-2 {0}\n", u"raskit: 2-by-2 {0}\n"},
                                         ValidCase{"Nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                                         ValidCase{"LastOneByte", "\x7F", u"\x007F"},
                                         ValidCase{"FirstTwoByte", "\xC2\x80", u"\x0080"},
                                         ValidCase{"TwoByte", "gr\xC3\xBCn \xC3\x9F", u"gr\x00FCn \x00DF"},
                                         ValidCase{"LastTwoByte", "\xDF\xBF", u"\x07FF"},
                                         ValidCase{"FirstThreeByte", "\xE0\xA0\x80", u"\x0800"},
                                         ValidCase{"ThreeByte", "5 \xE2\x82\xAC", u"5 \x20AC"},
                                         ValidCase{"BelowSurrogates", "\xED\x9F\xBF", u"\xD7FF"},
                                         ValidCase{"AboveSurrogates", "\xEE\x80\x80", u"\xE000"},
                                         ValidCase{"ReplacementCharacterItself", "\xEF\xBF\xBD", u"\xFFFD"},
                                         ValidCase{"LastBmp", "\xEF\xBF\xBF", u"\xFFFF"},
                                         ValidCase{"FirstSupplementary", "\xF0\x90\x80\x80", u"\xD800\xDC00"},
                                         ValidCase{"FourByteBetweenAscii", "a\xF0\x9F\x98\x80z",
                                                   u"a\xD83D\xDE00z"},
                                         ValidCase{"LastScalar", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
                                         ValidCase{"MixedLengths", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
                                                   u"A\x00E9\x20AC\xD83D\xDE00"}),
                         nbrmapc_test::caseName<ValidCase>);

// Sweeps every scalar value, so each boundary between encoding lengths is crossed both ways.
TEST(TextConvert, EveryScalarValueRoundTrips) {
    std::string utf8;
    std::u16string utf16;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates D800 to DFFF are not scalar values and have no valid UTF-8 form, so including
        // them would make the expected strings malformed.
        if (c < 0xD800 || c > 0xDFFF) {
            appendUtf8(utf8, c);
            appendUtf16(utf16, c);
        }
    }
    // The whole range is converted in one call, so each value also has its neighbours around it.
    // EXPECT_TRUE reports only the result, where EXPECT_EQ would try to print strings of millions
    // of units.
    EXPECT_TRUE(utf8ToUtf16(utf8) == utf16);
    EXPECT_TRUE(utf16ToUtf8(utf16) == utf8);
}

// Either one U+FFFD per malformed sequence or one per maximal bad subpart is
// acceptable practice, so runs of U+FFFD are compared as one; what must hold is
// that every bad sequence yields U+FFFD and every valid neighbour survives.
std::u16string collapseReplacements(const std::u16string& text) {
    std::u16string out;
    for (const char16_t c : text) {
        // A unit is dropped only when it and the last one kept are both U+FFFD. The empty check
        // must come before back(), which is undefined on an empty string.
        if (c != kReplacement || out.empty() || out.back() != kReplacement) {
            out += c;
        }
    }
    return out;
}

// Only the actual result is collapsed, so expected must never hold two U+FFFD in a row. Adjacent
// bad sequences are therefore written as one, as in TwoStrayContinuations.
struct MalformedUtf8Case {
    const char* name;
    std::string utf8;
    std::u16string expected;  // one U+FFFD per malformed sequence
};

std::ostream& operator<<(std::ostream& os, const MalformedUtf8Case& c) { return os << c.name; }

class MalformedUtf8 : public testing::TestWithParam<MalformedUtf8Case> {};

TEST_P(MalformedUtf8, BecomesReplacementCharacterKeepingNeighbours) {
    const MalformedUtf8Case& c = GetParam();
    const std::u16string actual = utf8ToUtf16(c.utf8);
    // For E0 80 AF between a and z, one U+FFFD or three both reduce to the same expected text, but
    // a lost a or z still fails.
    EXPECT_EQ(collapseReplacements(actual), c.expected)
        << "input " << hexUnits(c.utf8) << "gave " << hexUnits(actual);
}

TEST_P(MalformedUtf8, ConvertsBackToWellFormedUtf8) {
    const std::u16string decoded = utf8ToUtf16(GetParam().utf8);
    // The comparison starts from the decoded text because the bad bytes are already gone. If ED A0
    // 80 were decoded to the lone surrogate D800, it would come back as U+FFFD and differ.
    EXPECT_EQ(utf8ToUtf16(utf16ToUtf8(decoded)), decoded);
}

// The overlong forms spell values that have a shorter encoding: C0 AF would be the slash 2F, E0 9F
// BF would be 7FF and F0 8F BF BF would be FFFF. F4 90 80 80 would be 110000, one past the last
// scalar value. In the Truncated cases followed by more text, the byte that breaks the sequence
// must be read again as a start of its own.
INSTANTIATE_TEST_SUITE_P(
    TextConvert, MalformedUtf8,
    testing::Values(
        MalformedUtf8Case{"StrayContinuation", "a\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"StrayContinuationAfterTwoByte", "\xC3\xA9\xBF\xC3\xA9", u"\x00E9\xFFFD\x00E9"},
        MalformedUtf8Case{"TwoStrayContinuations", "a\x80\xBFz", u"a\xFFFDz"},
        MalformedUtf8Case{"TruncatedTwoByteAtEnd", "a\xC3", u"a\xFFFD"},
        MalformedUtf8Case{"TruncatedThreeByteAtEnd", "a\xE2\x82", u"a\xFFFD"},
        MalformedUtf8Case{"TruncatedFourByteAtEnd", "a\xF0\x9F\x98", u"a\xFFFD"},
        MalformedUtf8Case{"TruncatedBeforeAscii", "\xE2\x82z", u"\xFFFDz"},
        MalformedUtf8Case{"TruncatedBeforeTwoByte", "\xF0\x9F\xC3\xA9", u"\xFFFD\x00E9"},
        MalformedUtf8Case{"TruncatedBeforeFourByte", "\xE2\xF0\x9F\x98\x80", u"\xFFFD\xD83D\xDE00"},
        MalformedUtf8Case{"LeadInterruptedThenStray", "\xE2(\xA1", u"\xFFFD(\xFFFD"},
        MalformedUtf8Case{"OverlongSlashTwoByte", "a\xC0\xAFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OverlongTwoByteC1", "a\xC1\xBFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OverlongSlashThreeByte", "a\xE0\x80\xAFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OverlongThreeByteMax", "a\xE0\x9F\xBFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OverlongSlashFourByte", "a\xF0\x80\x80\xAFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OverlongFourByteMax", "a\xF0\x8F\xBF\xBFz", u"a\xFFFDz"},
        MalformedUtf8Case{"EncodedHighSurrogate", "a\xED\xA0\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"EncodedLowSurrogate", "a\xED\xBF\xBFz", u"a\xFFFDz"},
        // A pair encoded as two three-byte sequences must not be joined into U+1F600.
        MalformedUtf8Case{"EncodedSurrogatePair", "a\xED\xA0\xBD\xED\xB8\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"AboveLastScalar", "a\xF4\x90\x80\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"FourByteLeadF5", "a\xF5\x80\x80\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"FourByteLeadF7", "a\xF7\xBF\xBF\xBFz", u"a\xFFFDz"},
        MalformedUtf8Case{"LeadF8", "a\xF8z", u"a\xFFFDz"},
        MalformedUtf8Case{"FiveByteForm", "a\xF8\x88\x80\x80\x80z", u"a\xFFFDz"},
        MalformedUtf8Case{"LeadFE", "a\xFEz", u"a\xFFFDz"},
        MalformedUtf8Case{"LeadFF", "a\xFFz", u"a\xFFFDz"},
        MalformedUtf8Case{"OnlyMalformed", "\xFF", u"\xFFFD"}),
    nbrmapc_test::caseName<MalformedUtf8Case>);

// Sequences that both policies agree yield exactly one U+FFFD each, so here the count is checked too.
TEST(TextConvert, EachMalformedByteOrTruncatedSequenceCountsOnce) {
    // These results are compared without collapseReplacements, so a converter that merged
    // neighbouring errors would fail here.
    EXPECT_EQ(utf8ToUtf16("\x80\x80\x80"), u"\xFFFD\xFFFD\xFFFD");
    EXPECT_EQ(utf8ToUtf16("\xFF\xFE\xF8"), u"\xFFFD\xFFFD\xFFFD");
    // The second E2 cannot continue the first sequence, so it ends that one and opens another,
    // which the end of the text cuts short.
    EXPECT_EQ(utf8ToUtf16("\xE2\x82\xE2\x82"), u"\xFFFD\xFFFD");
    EXPECT_EQ(utf8ToUtf16("\xC3\xC3"), u"\xFFFD\xFFFD");
}

struct MalformedUtf16Case {
    const char* name;
    std::u16string utf16;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const MalformedUtf16Case& c) { return os << c.name; }

class MalformedUtf16 : public testing::TestWithParam<MalformedUtf16Case> {};

TEST_P(MalformedUtf16, UnpairedSurrogateBecomesReplacementCharacter) {
    const MalformedUtf16Case& c = GetParam();
    const std::string actual = utf16ToUtf8(c.utf16);
    // When a high surrogate is not followed by a low one, the next unit must still be examined by
    // itself. In D83D D83D DE00 the first unit gives EF BF BD, and the second pairs with DE00 to
    // give F0 9F 98 80.
    EXPECT_EQ(actual, c.expected) << "input " << hexUnits(c.utf16) << "gave " << hexUnits(actual);
}

// U+FFFD is EF BF BD in UTF-8; each unpaired unit is one error, so counts are exact here.
INSTANTIATE_TEST_SUITE_P(
    TextConvert, MalformedUtf16,
    testing::Values(MalformedUtf16Case{"LoneHigh", u"\xD800", "\xEF\xBF\xBD"},
                    MalformedUtf16Case{"LoneLow", u"\xDFFF", "\xEF\xBF\xBD"},
                    MalformedUtf16Case{"HighAtEnd", u"a\xDBFF", "a\xEF\xBF\xBD"},
                    MalformedUtf16Case{"HighBeforeAscii", u"\xD83Dz", "\xEF\xBF\xBDz"},
                    MalformedUtf16Case{"LowAfterAscii", u"a\xDE00z", "a\xEF\xBF\xBDz"},
                    MalformedUtf16Case{"HighBeforeBmp", u"\xD83D\x20AC", "\xEF\xBF\xBD\xE2\x82\xAC"},
                    MalformedUtf16Case{"ReversedPair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                    MalformedUtf16Case{"TwoHighsThenLow", u"\xD83D\xD83D\xDE00",
                                       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
                    MalformedUtf16Case{"PairThenLow", u"\xD83D\xDE00\xDE00", "\xF0\x9F\x98\x80\xEF\xBF\xBD"}),
    nbrmapc_test::caseName<MalformedUtf16Case>);

}  // namespace
