// The module's own exceptions, seen from outside when the host's error channel returns.
#include <exception>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/exception/exception.hpp>

#include "entry/exception.hpp"
#include "entry/module_errors.hpp"
#include "hv/call_scope.hpp"
#include "hv/error_channel.hpp"
#include "qzfl/message_catalog.hpp"
#include "support/module_under_test.hpp"

namespace {

using foundation::core::except::Exception;
using foundation::core::except::IException;
using foundation::core::except::IMsgIDException;
using foundation::core::except::IUserException;
using nbrmapc_test::makeArray;
using nbrmapc_test::moduleUnderTest;

using NumInputsError = Exception<raskit::nbrmapc::invalidNumInputs, std::exception, void>;
using LutLengthError = Exception<raskit::nbrmap::invalidLUTLength, std::exception, void>;

// Calls that fail with each error, made while the channel returns.
class ModuleErrors : public ::testing::Test {
protected:
    // The image is passed again as the third input, so the first two inputs are valid and only the
    // count is wrong.
    void callWithThreeInputs() const { moduleUnderTest().call(1, {image_.get(), lut_.get(), image_.get()}); }
    void callWithShortLut() const { moduleUnderTest().call(1, {image_.get(), shortLut_.get()}); }

    // Declared first, so it is in place before the arrays are made and is destroyed after them,
    // and it covers the whole test body.
    hv::ReturningErrorChannel returning_;
    hv::ArrayPtr image_ = makeArray(hvLOGICAL_CLASS, {3, 4});
    hv::ArrayPtr lut_ = makeArray(hvLOGICAL_CLASS, {16, 1});
    // One entry short of the accepted length 16, so the length is the only thing wrong with this
    // table.
    hv::ArrayPtr shortLut_ = makeArray(hvLOGICAL_CLASS, {15, 1});
};

// Error is named by the caller and Call is deduced. The result is a copy, since the thrown object
// ends with the handler, so the tests can inspect it afterwards.
template <typename Error, typename Call>
Error caught(Call call) {
    try {
        call();
    } catch (const Error& e) {
        return e;
    }
    // Reached only when the call returns normally. An exception of an unrelated type passes
    // through caught and fails the test.
    throw std::logic_error("the call did not throw the expected type");
}

TEST_F(ModuleErrors, ChannelSeesTheErrorBeforeTheModuleThrows) {
    // The count is compared with its earlier value because other tests in the same process report
    // errors too.
    const std::uint64_t before = hv::reportedErrorCount();
    EXPECT_THROW(callWithShortLut(), LutLengthError);
    EXPECT_EQ(hv::reportedErrorCount(), before + 1);
    EXPECT_EQ(hv::lastReportedIdentifier(), "raskit:nbrmap:invalidLUTLength");
}

TEST_F(ModuleErrors, EachErrorHasItsOwnTypeAndRecord) {
    const NumInputsError numInputs = caught<NumInputsError>([&] { callWithThreeInputs(); });
    EXPECT_EQ(numInputs.GetMsgID().componentFunction, "raskit:nbrmapc");
    EXPECT_EQ(numInputs.GetMsgID().mnemonic, "invalidNumInputs");
    EXPECT_TRUE(numInputs.GetMsgID().arguments.empty());
    EXPECT_EQ(numInputs.GetErrorID(), "raskit:nbrmapc:invalidNumInputs");

    const LutLengthError lutLength = caught<LutLengthError>([&] { callWithShortLut(); });
    EXPECT_EQ(lutLength.GetMsgID().componentFunction, "raskit:nbrmap");
    EXPECT_EQ(lutLength.GetMsgID().mnemonic, "invalidLUTLength");
    EXPECT_TRUE(lutLength.GetMsgID().arguments.empty());
    EXPECT_EQ(lutLength.GetErrorID(), "raskit:nbrmap:invalidLUTLength");

    // The inner handler must let the exception pass so that the outer check sees it. If one error
    // type derived from the other, this handler could take it and FAIL would run.
    EXPECT_THROW(
        try { callWithShortLut(); } catch (const NumInputsError&) { FAIL() << "caught as the other error"; },
        LutLengthError);
}

TEST_F(ModuleErrors, WhatIsTheCatalogueTextThroughEitherBase) {
    const LutLengthError e = caught<LutLengthError>([&] { callWithShortLut(); });
    const std::string expected = qzfl::messageText(raskit::nbrmapc::invalidLUTLengthId());
    EXPECT_EQ(static_cast<const IException&>(e).what(), expected);
    EXPECT_EQ(static_cast<const std::exception&>(e).what(), expected);
    EXPECT_EQ(e.GetUnicodeMessageTxt(), e.convert_str(expected));
    EXPECT_EQ(e.ToUstringImpl(), e.convert_str(expected));
}

TEST_F(ModuleErrors, CopyAndCloneKeepTheIdentifierText) {
    const NumInputsError original = caught<NumInputsError>([&] { callWithThreeInputs(); });
    const NumInputsError copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.GetErrorID(), original.GetErrorID());

    // clone() hands over a new object that the caller must delete, hence the unique_ptr. It is
    // typed as clone_base, so the dynamic_cast shows that the full error type was copied and not
    // just a base part.
    const std::unique_ptr<const boost::exception_detail::clone_base> clone(original.clone());
    const auto* cloned = dynamic_cast<const NumInputsError*>(clone.get());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->GetErrorID(), "raskit:nbrmapc:invalidNumInputs");
    EXPECT_EQ(cloned->GetMsgID().mnemonic, "invalidNumInputs");
}

TEST_F(ModuleErrors, RethrowThrowsTheSameTypeAndRecord) {
    const LutLengthError original = caught<LutLengthError>([&] { callWithShortLut(); });
    // rethrow() is called on a copy that has already left its handler, so it must throw from the
    // object's own state. caught matches the full type, so a throw sliced to a base would not be
    // accepted.
    const LutLengthError again = caught<LutLengthError>([&] { original.rethrow(); });
    EXPECT_EQ(again.GetErrorID(), original.GetErrorID());
    EXPECT_EQ(again.GetMsgID().componentFunction, "raskit:nbrmap");
    EXPECT_EQ(again.GetMsgID().mnemonic, "invalidLUTLength");
}

TEST_F(ModuleErrors, OutputSlotUntouchedAndNothingLeaks) {
    const std::uint64_t liveBefore = hv::liveArrayCount();
    // The image pointer serves only as a recognisable value in the output slot. The slot does not
    // own it.
    hvArray* const sentinel = image_.get();
    hvArray* slots[1] = {sentinel};
    const hvArray* inputs[2] = {image_.get(), shortLut_.get()};
    {
        // The scope has its own block so that it ends before the live arrays are counted.
        const hv::CallScope scope;
        // Calls the entry point directly, because the test needs to see the raw output slot after
        // the throw.
        EXPECT_THROW(moduleUnderTest().entry()(1, slots, 2, inputs), LutLengthError);
    }
    EXPECT_EQ(slots[0], sentinel);
    EXPECT_EQ(hv::liveArrayCount(), liveBefore);
}

// --- every type the thrown object can be caught as ---------------------------

template <typename Catch>
class CaughtAs : public ModuleErrors {};

using CatchTypes = ::testing::Types<NumInputsError, IMsgIDException, IUserException, IException,
                                    boost::exception_detail::clone_base, boost::exception, std::exception>;
TYPED_TEST_SUITE(CaughtAs, CatchTypes);

TYPED_TEST(CaughtAs, CarriesTheIdentifier) {
    try {
        // The fixture depends on the type parameter, so inherited members are found only through
        // this->.
        this->callWithThreeInputs();
        FAIL() << "no error raised";
    } catch (const TypeParam& e) {
        // The cast goes sideways from bases such as std::exception to IMsgIDException. It works on
        // the complete thrown object and gives null if that base is missing or ambiguous.
        const auto* withId = dynamic_cast<const IMsgIDException*>(&e);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->GetErrorID(), "raskit:nbrmapc:invalidNumInputs");
    }
}

}  // namespace
