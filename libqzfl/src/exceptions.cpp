// The foundation exception classes: identifier texts and message texts on demand.
#include "host/qzfl_exceptions.hpp"

#include <mutex>
#include <set>

#include "qzfl/message_catalog.hpp"
#include "qzfl/text_convert.hpp"

namespace foundation::core::except {
namespace {

// what() must return a pointer that outlives the call, yet the exception
// classes hold no text. Each distinct text is kept once, for the life of the
// library; a module has only a handful of messages, so the set stays small.
const char* internText(std::string text) {
    static std::mutex mutex;
    static std::set<std::string> texts;
    const std::lock_guard<std::mutex> lock(mutex);
    return texts.insert(std::move(text)).first->c_str();
}

}  // namespace

IException::IException() = default;
IException::IException(const IException& other) : clone_base(other), boost::exception(other) {}
IException::~IException() noexcept = default;

const char* IException::what() const noexcept {
    try {
        if (const auto* withId = dynamic_cast<const IMsgIDException*>(this)) {
            return internText(qzfl::utf16ToUtf8(withId->GetUnicodeMessageTxt()));
        }
        return "Unidentified host error.";
    } catch (...) {
        return "The error text could not be formed (out of memory).";
    }
}

IUserException::IUserException() = default;
IUserException::IUserException(const IUserException& other) = default;
IUserException::~IUserException() noexcept = default;

std::u16string IUserException::convert_str(const std::string& text) const { return qzfl::utf8ToUtf16(text); }
std::string IUserException::convert_str(const std::u16string& text) const { return qzfl::utf16ToUtf8(text); }
std::u16string IUserException::ToUstringImpl() const { return convert_str(std::string(what())); }

IMsgIDException::IMsgIDException() = default;
IMsgIDException::IMsgIDException(const IMsgIDException& other) = default;
IMsgIDException::~IMsgIDException() noexcept = default;

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& id) {
    return id.componentFunction + ":" + id.mnemonic;
}

std::u16string IMsgIDException::GetUnicodeMessageTxt() const {
    return qzfl::utf8ToUtf16(qzfl::messageText(GetMsgID()));
}

}  // namespace foundation::core::except
