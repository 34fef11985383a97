// Tests of the host's error channel: taking over control by default, returning on request.
#include "hv/error_channel.hpp"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "entry/exception.hpp"
#include "host/base_msg_id.hpp"
#include "host/hv_error.hpp"
#include "hv/errors.hpp"
#include "qzfl/message_catalog.hpp"
#include "thrown_error.hpp"

namespace {

namespace except = foundation::core::except;

// An empty tag that makes the exception below a type of its own.
struct ChannelTestTag {};
using ChannelTestError = except::Exception<ChannelTestTag, std::exception, void>;

// The channel reports the two parts joined by a colon, as raskit:nbrmap:invalidLUTLength.
const resource_core::BaseMsgID kLutLength{"raskit:nbrmap", "invalidLUTLength"};

// A user error that carries no identifier: the channel must still report it.
class AnonymousError : public except::IUserException {
public:
    // Returns a new copy that the caller owns, as Boost's clone_base expects.
    const boost::exception_detail::clone_base* clone() const override { return new AnonymousError(*this); }
    // Must be defined in this class: throw copies the static type of *this, so a base class
    // version would lose AnonymousError.
    [[noreturn]] void rethrow() const override { throw *this; }
};

// The error is built from an identifier alone, so the text has to come from the message catalogue.
TEST(ErrorChannel, TakesOverWithTheIdentifierAndText) {
    const ChannelTestError error(kLutLength);
    const auto thrown = hv_test::thrownBy<hv::ModuleError>([&] { do_legacy_hv_error(error); });
    ASSERT_TRUE(thrown.has_value()) << "the channel returned";
    EXPECT_EQ(thrown->identifier(), "raskit:nbrmap:invalidLUTLength");
    EXPECT_EQ(std::string(thrown->what()), qzfl::messageText(kLutLength));
}

// With no identifier to look up, the text must be the error's own what().
TEST(ErrorChannel, ErrorWithoutIdentifierTakesOverWithAnEmptyOne) {
    const AnonymousError error;
    const auto thrown = hv_test::thrownBy<hv::ModuleError>([&] { do_legacy_hv_error(error); });
    ASSERT_TRUE(thrown.has_value());
    EXPECT_EQ(thrown->identifier(), "");
    EXPECT_STREQ(thrown->what(), error.what());
}

// Reports under two switches, then one, then none. Only the last may throw, so closing the inner
// switch has to restore the state it found and not simply turn throwing back on.
TEST(ErrorChannel, ReturnsWhileSwitchedAndRestoresOnExit) {
    const ChannelTestError error(kLutLength);
    {
        const hv::ReturningErrorChannel outer;
        {
            const hv::ReturningErrorChannel inner;
            EXPECT_NO_THROW(do_legacy_hv_error(error));
        }
        EXPECT_NO_THROW(do_legacy_hv_error(error)) << "closing a nested switch ended the outer one";
    }
    EXPECT_THROW(do_legacy_hv_error(error), hv::ModuleError);
}

TEST(ErrorChannel, SwitchIsPerThread) {
    // Stays open on this thread while the other one reports, which is what shows that the switch
    // is not shared.
    const hv::ReturningErrorChannel returning;
    bool otherThreadThrew = false;
    std::thread([&] {
        // Caught inside the thread, because an exception that leaves a thread's function ends the
        // program.
        try {
            do_legacy_hv_error(ChannelTestError(kLutLength));
        } catch (const hv::ModuleError&) {
            otherThreadThrew = true;
        }
    }).join();
    EXPECT_TRUE(otherThreadThrew);
}

// One report returns and one throws, and both must count, so the record has to be made before the
// channel throws.
TEST(ErrorChannel, RecordsEveryReportEitherWay) {
    const std::uint64_t before = hv::reportedErrorCount();
    {
        const hv::ReturningErrorChannel returning;
        // Uses another identifier than the later report, so the last check cannot pass on this
        // older record.
        do_legacy_hv_error(ChannelTestError({"raskit:nbrmapc", "invalidNumInputs"}));
        EXPECT_EQ(hv::lastReportedIdentifier(), "raskit:nbrmapc:invalidNumInputs");
    }
    EXPECT_THROW(do_legacy_hv_error(ChannelTestError(kLutLength)), hv::ModuleError);
    EXPECT_EQ(hv::reportedErrorCount(), before + 2);
    EXPECT_EQ(hv::lastReportedIdentifier(), "raskit:nbrmap:invalidLUTLength");
}

}  // namespace
