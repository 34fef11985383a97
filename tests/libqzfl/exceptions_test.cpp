// Tests of the foundation exception classes through a concrete exception type of the module.
#include "host/qzfl_exceptions.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "entry/exception.hpp"
#include "host/base_msg_id.hpp"
#include "qzfl/message_catalog.hpp"
#include "qzfl/text_convert.hpp"
#include "support/case_names.hpp"

namespace {

namespace except = foundation::core::except;
using resource_core::BaseMsgID;

//! Distinguishes the test's exception type from the module's.
struct TestTag {};
//! A second tag, to show that a rethrown exception keeps its own type.
struct OtherTag {};

using TestError = except::Exception<TestTag, std::exception, void>;
using OtherError = except::Exception<OtherTag, std::exception, void>;

// Each field gets its own non-fatal check, so one run reports every field that differs. The
// arguments are compared as a whole.
void expectSameRecord(const BaseMsgID& actual, const BaseMsgID& expected) {
    EXPECT_EQ(actual.componentFunction, expected.componentFunction);
    EXPECT_EQ(actual.mnemonic, expected.mnemonic);
    EXPECT_EQ(actual.arguments, expected.arguments);
}

// Catalogued identifiers, an unknown one, and one whose text is not ASCII, so that
// the UTF-16 views differ from a byte-wise widening.
struct IdCase {
    // Becomes the last part of the test's name through caseName, so it must be unique within its
    // table and hold only characters googletest accepts in a test name.
    const char* name;
    BaseMsgID id;
};

// googletest finds this operator by argument-dependent lookup and prints the row's name instead of
// dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const IdCase& c) { return os << c.name; }

class MsgIdException : public testing::TestWithParam<IdCase> {
protected:
    const BaseMsgID& id() const { return GetParam().id; }
};

TEST_P(MsgIdException, WhatIsTheCatalogueText) {
    const TestError error(id());
    EXPECT_STREQ(error.what(), qzfl::messageText(id()).c_str());
}

TEST_P(MsgIdException, WhatIsTheSameThroughEitherBase) {
    const TestError error(id());
    const except::IException& asHost = error;
    const std::exception& asStd = error;
    // EXPECT_EQ on two char pointers compares addresses, not characters, so both bases must return
    // the very same pointer. The next check compares the text itself.
    EXPECT_EQ(asHost.what(), asStd.what());
    EXPECT_STREQ(asStd.what(), qzfl::messageText(id()).c_str());
}

// Callers keep the pointer past the catch block, so it must not point into the object.
TEST_P(MsgIdException, WhatOutlivesTheException) {
    const char* text = nullptr;
    {
        const auto error = std::make_unique<TestError>(id());
        text = error->what();
    }
    // Other exceptions with other texts must not reuse the storage either.
    for (int k = 0; k < 8; ++k) {
        // The texts end in message0 to message7, so each round asks for a different one and
        // destroys its exception before the next.
        const TestError other(BaseMsgID{"test:churn", "message" + std::to_string(k)});
        ASSERT_NE(other.what(), nullptr);
    }
    EXPECT_STREQ(text, qzfl::messageText(id()).c_str());
}

TEST_P(MsgIdException, EqualTextsShareOnePointer) {
    const TestError first(id());
    const OtherError second(id());
    // Compares addresses again, this time between two exception types, so the shared storage
    // depends on the text and not on the tag.
    EXPECT_EQ(first.what(), second.what());
}

TEST_P(MsgIdException, UnicodeMessageIsWhatInUtf16) {
    const TestError error(id());
    const except::IMsgIDException& asMsgId = error;
    EXPECT_EQ(asMsgId.GetUnicodeMessageTxt(), qzfl::utf8ToUtf16(error.what()));
}

TEST_P(MsgIdException, UstringIsWhatInUtf16) {
    const TestError error(id());
    const except::IUserException& asUser = error;
    EXPECT_EQ(asUser.ToUstringImpl(), qzfl::utf8ToUtf16(error.what()));
}

TEST_P(MsgIdException, CopyAndCloneKeepTheIdentifierAndRecord) {
    const TestError original(id());
    const TestError copy(original);
    // clone() hands over a heap object that the caller owns. It is deleted through clone_base,
    // whose destructor is virtual.
    const std::unique_ptr<const boost::exception_detail::clone_base> cloneBase(original.clone());
    const auto* clone = dynamic_cast<const TestError*>(cloneBase.get());
    ASSERT_NE(clone, nullptr) << "clone() made a different type";

    // The expected number is computed from the identifier alone; the copy and the clone are then
    // held to the original's number.
    EXPECT_EQ(original.GetErrorID(), except::IMsgIDException::get_error_id(id()));
    EXPECT_EQ(copy.GetErrorID(), original.GetErrorID());
    EXPECT_EQ(clone->GetErrorID(), original.GetErrorID());
    expectSameRecord(copy.GetMsgID(), id());
    expectSameRecord(clone->GetMsgID(), id());
    EXPECT_STREQ(clone->what(), original.what());
}

// rethrow() is how a cloned exception crosses threads, so the static type must survive it.
TEST_P(MsgIdException, RethrowThrowsTheSameTypeAndRecord) {
    const TestError original(id());
    const std::unique_ptr<const boost::exception_detail::clone_base> clone(original.clone());
    // Runs the same checks on the original and on its clone. The cast gives both list elements one
    // pointer type, and neither pointer owns its object.
    for (const boost::exception_detail::clone_base* source :
         {static_cast<const boost::exception_detail::clone_base*>(&original), clone.get()}) {
        try {
            source->rethrow();
            ADD_FAILURE() << "rethrow() returned";
        } catch (const OtherError&) {
            // This handler must stand before the IMsgIDException one: handlers are tried in order,
            // and the broader one would also accept this type.
            ADD_FAILURE() << "rethrow() threw the type of another tag";
        } catch (const except::IMsgIDException& caught) {
            // typeid of a reference to a polymorphic object gives its dynamic type, so an
            // exception sliced to a base on the way would fail here.
            EXPECT_EQ(typeid(caught), typeid(TestError));
            EXPECT_EQ(caught.GetErrorID(), original.GetErrorID());
            expectSameRecord(caught.GetMsgID(), id());
        } catch (...) {
            ADD_FAILURE() << "rethrow() threw something that is not a host exception";
        }
    }
}

// The rows also vary the arguments: none, one integer, or a narrow string together with a UTF-16
// one.
INSTANTIATE_TEST_SUITE_P(
    QzflExceptions, MsgIdException,
    testing::Values(IdCase{"InvalidNumInputs", {"raskit:nbrmapc", "invalidNumInputs"}},
                    IdCase{"InvalidLutLength", {"raskit:nbrmap", "invalidLUTLength", {std::uint64_t{7}}}},
                    IdCase{"NotCatalogued",
                           {"test:exceptions", "notCatalogued", {std::string("x"), std::u16string(u"y")}}},
                    IdCase{"NonAscii", {"test:gr\xC3\xBCn", "\xF0\x9F\x98\x80\xE2\x82\xAC"}}),
    nbrmapc_test::caseName<IdCase>);

// One text in both encodings, so each row gives the input and the expected result for either
// direction.
struct ConvertCase {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

std::ostream& operator<<(std::ostream& os, const ConvertCase& c) { return os << c.name; }

class ConvertStr : public testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertStr, BothOverloadsConvertAndRoundTrip) {
    const TestError error(BaseMsgID{"raskit:nbrmapc", "invalidNumInputs"});
    const except::IUserException& user = error;
    const ConvertCase& c = GetParam();
    // The argument's type picks the overload: a std::string becomes UTF-16, a std::u16string
    // becomes UTF-8.
    EXPECT_EQ(user.convert_str(c.utf8), c.utf16);
    EXPECT_EQ(user.convert_str(c.utf16), c.utf8);
    // The inner call's result type selects the opposite overload for the outer call, so each round
    // trip runs both.
    EXPECT_EQ(user.convert_str(user.convert_str(c.utf8)), c.utf8);
    EXPECT_EQ(user.convert_str(user.convert_str(c.utf16)), c.utf16);
}

// SurrogatePair worked through: the four bytes encode 0x1F600. Subtracting 0x10000 leaves 0xF600,
// whose upper ten bits, 0x3D, give 0xD83D and whose lower ten, 0x200, give 0xDE00. In
// TwoAndThreeByte, nine bytes become six units.
INSTANTIATE_TEST_SUITE_P(
    QzflExceptions, ConvertStr,
    testing::Values(ConvertCase{"Empty", "", u""}, ConvertCase{"Ascii", "two inputs", u"two inputs"},
                    ConvertCase{"TwoAndThreeByte", "gr\xC3\xBCn \xE2\x82\xAC", u"gr\x00FCn \x20AC"},
                    ConvertCase{"SurrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"}),
    nbrmapc_test::caseName<ConvertCase>);

// A host exception without an identifier: the smallest complete subclass.
class PlainError : public except::IException {
public:
    const boost::exception_detail::clone_base* clone() const override { return new PlainError(*this); }
    // Throws a copy of the static type PlainError, so a class derived from this one would need its
    // own override to avoid being sliced.
    [[noreturn]] void rethrow() const override { throw *this; }
};

TEST(QzflExceptions, ExceptionWithoutIdentifierHasAGenericText) {
    const PlainError error;
    const except::IException& asHost = error;
    // Needed before the next check, because EXPECT_STRNE counts a null pointer as different from
    // an empty string and would pass.
    ASSERT_NE(asHost.what(), nullptr);
    EXPECT_STRNE(asHost.what(), "");
}

}  // namespace
