// The message catalogue: identifier records to English texts.
#pragma once

#include <string>

#include "host/base_msg_id.hpp"
#include "host/hv_visibility.hpp"

namespace qzfl {

// The text of a record, UTF-8, with "{0}", "{1}", ... replaced by its
// arguments. An identifier without an entry yields a text that names it.
QZFL_API std::string messageText(const resource_core::BaseMsgID& id);

}  // namespace qzfl
