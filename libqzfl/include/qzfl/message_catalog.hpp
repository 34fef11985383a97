// The message catalogue: identifier records to English texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/base_msg_id.hpp"
#include "host/hv_visibility.hpp"

namespace qzfl {

// The text of a record, UTF-8, with "{0}", "{1}", ... replaced by its
// arguments. An identifier without an entry yields a text that names it.
QZFL_API std::string messageText(const resource_core::BaseMsgID& id);

// Replaces each "{k}" in pattern that names an existing argument by that
// argument's text (a number in decimal, UTF-16 converted to UTF-8); every
// other brace stays as written, so a text never loses characters.
QZFL_API std::string formatMessage(std::string_view pattern,
                                   const std::vector<resource_core::MsgArg>& arguments);

}  // namespace qzfl
