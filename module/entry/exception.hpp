// The exception type of the module's errors: one type per error tag, carrying a message identifier.
#pragma once

#include <exception>
#include <string>

#include "host/base_msg_id.hpp"
#include "host/qzfl_exceptions.hpp"

namespace foundation::core::except {

// Tag only makes the types of different errors distinct; Extra is unused (void).
// The std::exception base lets callers that know nothing of the host catch it.
template <typename Tag, typename StdBase, typename Extra>
class Exception : public IMsgIDException, public StdBase {
public:
    explicit Exception(const resource_core::BaseMsgID& id)
        : IMsgIDException(), StdBase(), msgId_(id), errorId_(get_error_id(id)) {}

    // Copies keep the identifier text of the original; it is not formed again.
    Exception(const Exception& other) = default;
    ~Exception() noexcept override = default;

    const boost::exception_detail::clone_base* clone() const override { return new Exception(*this); }
    [[noreturn]] void rethrow() const override { throw *this; }

    // One override for both bases, so what() gives the same text through either.
    const char* what() const noexcept override { return IException::what(); }

    std::string GetErrorID() const override { return errorId_; }
    const resource_core::BaseMsgID& GetMsgID() const override { return msgId_; }

private:
    resource_core::BaseMsgID msgId_;
    std::string errorId_;
};

}  // namespace foundation::core::except
