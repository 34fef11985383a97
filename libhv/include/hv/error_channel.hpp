// Host-side controls of the error channel through which plug-ins report errors.
#pragma once

#include <cstdint>
#include <string>

#include "host/hv_visibility.hpp"

namespace hv {

// By default the channel takes over control: it throws hv::ModuleError with
// the error's identifier and catalogue text. While a ReturningErrorChannel is
// alive on a thread, the channel returns instead and the plug-in throws its own
// exception; tests use this to exercise that path.
class HV_API ReturningErrorChannel {
public:
    ReturningErrorChannel();
    ~ReturningErrorChannel();
    ReturningErrorChannel(const ReturningErrorChannel&) = delete;
    ReturningErrorChannel& operator=(const ReturningErrorChannel&) = delete;

private:
    bool previous_;
};

// What the channel has seen on this thread.
HV_API std::uint64_t reportedErrorCount();
HV_API std::string lastReportedIdentifier();

}  // namespace hv
