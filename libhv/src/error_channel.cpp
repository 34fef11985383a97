// The error channel: turns a plug-in's error into the host's own exception.
#include <string>

#include "host/hv_error.hpp"
#include "host/qzfl_exceptions.hpp"
#include "hv/error_channel.hpp"
#include "hv/errors.hpp"

namespace hv {
namespace {
// Records a plug-in's error in thread-local state, then either throws it as hv::ModuleError or
// returns to the plug-in, as the switch set by ReturningErrorChannel says. Count and identifier
// are updated before that choice, so both paths leave them readable.
thread_local bool channelReturns = false;
thread_local std::uint64_t reportedErrors = 0;
thread_local std::string lastIdentifier;
}  // namespace

// Restoring the saved value instead of false lets these objects nest: closing an inner one leaves
// the outer in force.
ReturningErrorChannel::ReturningErrorChannel() : previous_(channelReturns) { channelReturns = true; }
ReturningErrorChannel::~ReturningErrorChannel() { channelReturns = previous_; }

std::uint64_t reportedErrorCount() { return reportedErrors; }
std::string lastReportedIdentifier() { return lastIdentifier; }

}  // namespace hv

void do_legacy_hv_error(const foundation::core::except::IUserException& error) {
    using foundation::core::except::IMsgIDException;
    const auto* withId = dynamic_cast<const IMsgIDException*>(&error);
    std::string identifier = withId != nullptr ? withId->GetErrorID() : std::string();
    ++hv::reportedErrors;
    hv::lastIdentifier = identifier;
    if (hv::channelReturns) {
        return;
    }
    throw hv::ModuleError(std::move(identifier), error.what());
}
