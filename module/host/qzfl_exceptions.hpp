// The foundation library's exception classes that host errors derive from.
#pragma once

#include <string>

#include <boost/exception/exception.hpp>

#include "base_msg_id.hpp"
#include "hv_visibility.hpp"

namespace foundation::core::except {

// Root of every host exception. Adds no data: all state lives in the two Boost
// bases and in the concrete exception types.
class QZFL_API IException : public boost::exception_detail::clone_base, public boost::exception {
public:
    IException();
    IException(const IException& other);
    ~IException() noexcept override;

    // The exception's text. The pointer stays valid for the life of the
    // library, not only of this object.
    virtual const char* what() const noexcept;
};

// An error meant for the user: its text can be had as UTF-16.
class QZFL_API IUserException : public IException {
public:
    IUserException();
    IUserException(const IUserException& other);
    ~IUserException() noexcept override;

    // UTF-8 to UTF-16 and back; malformed input becomes U+FFFD.
    virtual std::u16string convert_str(const std::string& text) const;
    virtual std::string convert_str(const std::u16string& text) const;
    virtual std::u16string ToUstringImpl() const;
};

// An error identified by a message identifier, whose text comes from the message catalogue.
class QZFL_API IMsgIDException : public IUserException {
public:
    IMsgIDException();
    IMsgIDException(const IMsgIDException& other);
    ~IMsgIDException() noexcept override;

    // The identifier text of a record: "component:function:mnemonic".
    static std::string get_error_id(const resource_core::BaseMsgID& id);

    virtual std::string GetErrorID() const = 0;
    virtual std::u16string GetUnicodeMessageTxt() const;
    virtual const resource_core::BaseMsgID& GetMsgID() const = 0;
};

}  // namespace foundation::core::except
