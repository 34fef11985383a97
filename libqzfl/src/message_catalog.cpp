// The catalogue's English texts and the substitution of message arguments.
#include "qzfl/message_catalog.hpp"

#include <string_view>
#include <unordered_map>

#include "host/qzfl_exceptions.hpp"
#include "qzfl/text_convert.hpp"

namespace qzfl {
namespace {

// Turns an identifier record into English text. messageText joins the record's two name parts into
// a key, looks it up in a table built on first use, and hands the pattern found to formatMessage,
// which puts the record's arguments in place of numbered braces. An unknown key gives a text that
// names it instead of an error.
const std::unordered_map<std::string_view, std::string_view>& catalogue() {
    static const std::unordered_map<std::string_view, std::string_view> texts = {
        {"raskit:nbrmapc:invalidNumInputs",
         "The neighbourhood lookup takes exactly two inputs: a binary image and a lookup table."},
        {"raskit:nbrmap:invalidLUTLength",
         "The lookup table must have 16 elements (2-by-2 neighbourhood) or 512 elements "
         "(3-by-3 neighbourhood)."},
    };
    return texts;
}

// Visitor with one overload for each alternative of MsgArg.
struct ArgumentText {
    std::string operator()(std::uint64_t value) const { return std::to_string(value); }
    std::string operator()(const std::string& text) const { return text; }
    std::string operator()(const std::u16string& text) const { return utf16ToUtf8(text); }
};

}  // namespace

std::string formatMessage(std::string_view pattern, const std::vector<resource_core::MsgArg>& arguments) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
        // The limit of 4 admits at most three digits, so stoul cannot overflow; "{}" fails the
        // first distance test. For "{12}" at i = 0, close is 3 and digits is "12".
        if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
            const std::string_view digits = pattern.substr(i + 1, close - i - 1);
            if (digits.find_first_not_of("0123456789") == std::string_view::npos) {
                const std::size_t k = std::stoul(std::string(digits));
                if (k < arguments.size()) {
                    out += std::visit(ArgumentText{}, arguments[k]);
                    // The loop's own increment then steps past the brace. Inserted text is not
                    // scanned again, so braces inside an argument stay literal.
                    i = close;
                    continue;
                }
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string messageText(const resource_core::BaseMsgID& id) {
    const std::string identifier = foundation::core::except::IMsgIDException::get_error_id(id);
    const auto entry = catalogue().find(identifier);
    if (entry == catalogue().end()) {
        return "No message text is catalogued for the identifier '" + identifier + "'.";
    }
    return formatMessage(entry->second, id.arguments);
}

}  // namespace qzfl
