// UTF-8 and UTF-16 conversion for message texts.
#pragma once

#include <string>

#include "host/hv_visibility.hpp"

namespace qzfl {

// Malformed input (a stray continuation byte, an overlong form, an unpaired
// surrogate, a truncated sequence) becomes U+FFFD; nothing is dropped silently.
QZFL_API std::u16string utf8ToUtf16(const std::string& text);
QZFL_API std::string utf16ToUtf8(const std::u16string& text);

}  // namespace qzfl
