// Raising a module error through the host's error channel.
#pragma once

#include <exception>

#include "entry/exception.hpp"
#include "host/base_msg_id.hpp"
#include "host/hv_error.hpp"

namespace raskit::nbrmapc {

// The host's channel normally takes over control; should it return, the
// error still leaves the module, as our own throw of the same exception.
template <typename Tag>
[[noreturn]] void raiseError(const resource_core::BaseMsgID& id) {
    const foundation::core::except::Exception<Tag, std::exception, void> error(id);
    do_legacy_hv_error(error);
    throw error;
}

}  // namespace raskit::nbrmapc
