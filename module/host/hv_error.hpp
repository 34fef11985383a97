// The host's error channel, through which a plug-in reports its errors.
#pragma once

#include "hv_visibility.hpp"

namespace foundation::core::except {
class IUserException;
}

// Reports the error to the host. The host normally takes over control and does
// not return; if it does return, the plug-in throws the error itself.
HV_API void do_legacy_hv_error(const foundation::core::except::IUserException& error);
