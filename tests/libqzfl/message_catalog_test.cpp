// Tests of the message catalogue: catalogued texts, the unknown-identifier text and identifier forming.
#include "qzfl/message_catalog.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/base_msg_id.hpp"
#include "host/qzfl_exceptions.hpp"
#include "qzfl/text_convert.hpp"
#include "support/case_names.hpp"

namespace {

using foundation::core::except::IMsgIDException;
using qzfl::messageText;
using resource_core::BaseMsgID;
using resource_core::MsgArg;

// The two catalogued identifiers differ in both parts, nbrmapc against nbrmap and one mnemonic
// against the other. The unknown-identifier cases below cross these parts, so changing either
// constant means checking those cases too.
const BaseMsgID kInvalidNumInputs{"raskit:nbrmapc", "invalidNumInputs"};
const BaseMsgID kInvalidLutLength{"raskit:nbrmap", "invalidLUTLength"};

// One argument of each kind, including text that would look like a placeholder.
const std::vector<MsgArg> kEveryKindOfArgument{std::uint64_t{512}, std::string("{0} gr\xC3\xBCn"),
                                               std::u16string(u"\xD83D\xDE00 {1}")};

TEST(MessageCatalog, CataloguedIdentifiersHaveDistinctNonEmptyTexts) {
    const std::string inputs = messageText(kInvalidNumInputs);
    const std::string length = messageText(kInvalidLutLength);
    EXPECT_FALSE(inputs.empty());
    EXPECT_FALSE(length.empty());
    EXPECT_NE(inputs, length);
}

// A catalogued text is the entry itself, not the fallback that names the identifier.
TEST(MessageCatalog, CataloguedTextsAreNotTheUnknownIdentifierText) {
    for (const BaseMsgID& id : {kInvalidNumInputs, kInvalidLutLength}) {
        // get_error_id is static, so the joined identifier can be formed from the record without
        // throwing anything. Its format is pinned by the ErrorId cases below.
        const std::string identifier = IMsgIDException::get_error_id(id);
        // The fallback must contain the whole joined identifier, as TextNamesTheIdentifier
        // requires, so finding it here would mean the lookup missed.
        EXPECT_EQ(messageText(id).find(identifier), std::string::npos) << identifier;
        // Searching for the mnemonic alone is stricter: it also catches a text that names the
        // message without its component in front.
        EXPECT_EQ(messageText(id).find(id.mnemonic), std::string::npos) << identifier;
    }
}

// The texts reach the user through UTF-16, so they must survive the conversion unchanged.
TEST(MessageCatalog, CataloguedTextsAreWellFormedUtf8) {
    for (const BaseMsgID& id : {kInvalidNumInputs, kInvalidLutLength}) {
        const std::string text = messageText(id);
        const std::u16string wide = qzfl::utf8ToUtf16(text);
        // The converter marks malformed bytes with U+FFFD, so a broken text is found by searching
        // for that unit. A catalogued text that held U+FFFD on purpose would fail here as well.
        EXPECT_EQ(wide.find(u'\xFFFD'), std::u16string::npos) << text;
        EXPECT_EQ(qzfl::utf16ToUtf8(wide), text);
    }
}

// The catalogued texts have no placeholders, so arguments must not leak into them.
TEST(MessageCatalog, ArgumentsLeaveTextsWithoutPlaceholdersUnchanged) {
    for (const BaseMsgID& id : {kInvalidNumInputs, kInvalidLutLength}) {
        // Component and mnemonic stay the same, so only the arguments can make a difference. A
        // text holding {0} would come back with 512 in its place and break the equality.
        const BaseMsgID withArguments{id.componentFunction, id.mnemonic, kEveryKindOfArgument};
        EXPECT_EQ(messageText(withArguments), messageText(id)) << IMsgIDException::get_error_id(id);
    }
}

struct IdCase {
    const char* name;
    BaseMsgID id;
};

// GoogleTest prints a failing parameter through this operator. Without it the struct would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const IdCase& c) { return os << c.name; }

class UnknownIdentifier : public testing::TestWithParam<IdCase> {};

TEST_P(UnknownIdentifier, TextNamesTheIdentifier) {
    const BaseMsgID& id = GetParam().id;
    const std::string text = messageText(id);
    const std::string identifier = IMsgIDException::get_error_id(id);
    // The identifier is searched for inside the text, which leaves the wording around it open.
    // With an empty mnemonic the text must still hold "raskit:nbrmapc:" with its trailing colon.
    EXPECT_NE(text.find(identifier), std::string::npos) << text;
    EXPECT_NE(text, messageText(kInvalidNumInputs));
    EXPECT_NE(text, messageText(kInvalidLutLength));
}

// An identifier is not a pattern: braces in it are named as written, whatever the arguments.
TEST_P(UnknownIdentifier, ArgumentsAreNotSubstitutedIntoTheIdentifier) {
    const BaseMsgID& id = GetParam().id;
    // Substituting into the finished text would turn placeholder{0}{1} into placeholder512
    // followed by the second argument, so the BracesInMnemonic case is the one that catches it.
    const BaseMsgID withArguments{id.componentFunction, id.mnemonic, kEveryKindOfArgument};
    EXPECT_EQ(messageText(withArguments), messageText(id));
}

// The lookup is by the whole identifier: a known component or mnemonic alone does not match.
INSTANTIATE_TEST_SUITE_P(
    MessageCatalog, UnknownIdentifier,
    testing::Values(IdCase{"UnknownMnemonic", {"raskit:nbrmapc", "noSuchMessage"}},
                    IdCase{"MnemonicOfTheOtherComponent", {"raskit:nbrmapc", "invalidLUTLength"}},
                    IdCase{"ComponentOfTheOtherMnemonic", {"raskit:nbrmap", "invalidNumInputs"}},
                    IdCase{"MnemonicInOtherCase", {"raskit:nbrmapc", "invalidnuminputs"}},
                    IdCase{"EmptyMnemonic", {"raskit:nbrmapc", ""}},
                    IdCase{"EmptyComponent", {"", "invalidNumInputs"}},
                    IdCase{"BracesInMnemonic", {"raskit:nbrmapc", "placeholder{0}{1}"}},
                    IdCase{"NonAscii", {"raskit:gr\xC3\xBCn", "\xF0\x9F\x98\x80"}}),
    nbrmapc_test::caseName<IdCase>);

struct FormatCase {
    const char* name;
    const char* pattern;
    std::vector<MsgArg> arguments;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c) { return os << c.name; }

class FormatMessage : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatMessage, SubstitutesOnlyPlaceholdersThatNameAnArgument) {
    EXPECT_EQ(qzfl::formatMessage(GetParam().pattern, GetParam().arguments), GetParam().expected);
}

// Inserted text is not scanned again: argument 1 starts with {0} and keeps it. The UTF-16 argument
// D83D DE00 arrives as the UTF-8 bytes F0 9F 98 80. In {{0}} the outer braces are plain text
// around {0}, giving {x}. {10} reads both digits and picks the last of eleven arguments, while
// {0000} stays as written although its value would be in range.
INSTANTIATE_TEST_SUITE_P(
    MessageCatalog, FormatMessage,
    testing::Values(
        FormatCase{"NoPlaceholders", "plain text", kEveryKindOfArgument, "plain text"},
        FormatCase{"EveryKindOfArgument", "{0}|{1}|{2}", kEveryKindOfArgument,
                   "512|{0} gr\xC3\xBCn|\xF0\x9F\x98\x80 {1}"},
        FormatCase{"RepeatedAndReordered", "{1}{0}{1}", {std::uint64_t{1}, std::string("b")}, "b1b"},
        FormatCase{"LargestNumber", "{0}", {std::uint64_t{18446744073709551615u}}, "18446744073709551615"},
        FormatCase{"ArgumentOutOfRangeStays", "{0} {3}", {std::uint64_t{7}}, "7 {3}"},
        FormatCase{"NoArgumentsAtAll", "{0}", {}, "{0}"},
        FormatCase{"EmptyBracesStay", "{}{0}", {std::string("x")}, "{}x"},
        FormatCase{"NonDigitsStay", "{a}{-1}{0 }", {std::string("x")}, "{a}{-1}{0 }"},
        FormatCase{"UnclosedBraceStays", "{0", {std::string("x")}, "{0"},
        FormatCase{"NestedBraceUsesTheInnerOne", "{{0}}", {std::string("x")}, "{x}"},
        FormatCase{"TwoDigitIndex", "{10}", std::vector<MsgArg>(11, std::string("k")), "k"},
        FormatCase{"LongIndexStays", "{0000}", {std::string("x")}, "{0000}"}),
    nbrmapc_test::caseName<FormatCase>);

struct ErrorIdCase {
    const char* name;
    BaseMsgID id;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const ErrorIdCase& c) { return os << c.name; }

class ErrorId : public testing::TestWithParam<ErrorIdCase> {};

TEST_P(ErrorId, JoinsComponentAndMnemonicWithAColon) {
    EXPECT_EQ(IMsgIDException::get_error_id(GetParam().id), GetParam().expected);
}

// The separator is written even when both parts are empty, giving a single colon. A component may
// hold colons itself, so a:b with c gives a:b:c, and the joined text alone does not show where the
// component ends.
INSTANTIATE_TEST_SUITE_P(
    MessageCatalog, ErrorId,
    testing::Values(ErrorIdCase{"InvalidNumInputs",
                                {"raskit:nbrmapc", "invalidNumInputs"},
                                "raskit:nbrmapc:invalidNumInputs"},
                    ErrorIdCase{"InvalidLutLength",
                                {"raskit:nbrmap", "invalidLUTLength"},
                                "raskit:nbrmap:invalidLUTLength"},
                    ErrorIdCase{"OneWordEach", {"a", "b"}, "a:b"}, ErrorIdCase{"BothEmpty", {"", ""}, ":"},
                    // Arguments identify nothing; they only fill the text.
                    ErrorIdCase{"ArgumentsIgnored", {"a:b", "c", kEveryKindOfArgument}, "a:b:c"}),
    nbrmapc_test::caseName<ErrorIdCase>);

}  // namespace
