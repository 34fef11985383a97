// The module's two errors: their tags and the identifier records they carry.
#pragma once

#include "host/base_msg_id.hpp"

// Tags are never instantiated; each only names one exception type.
namespace raskit::nbrmapc {
class invalidNumInputs;
}

// This identifier keeps the shorter component name "nbrmap"; hosts match on it as it stands.
namespace raskit::nbrmap {
class invalidLUTLength;
}

namespace raskit::nbrmapc {

inline resource_core::BaseMsgID invalidNumInputsId() {
    return resource_core::BaseMsgID("raskit:nbrmapc", "invalidNumInputs");
}

inline resource_core::BaseMsgID invalidLUTLengthId() {
    return resource_core::BaseMsgID("raskit:nbrmap", "invalidLUTLength");
}

}  // namespace raskit::nbrmapc
