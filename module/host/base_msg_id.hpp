// The message identifier record that host errors carry instead of a text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace resource_core {

// One argument of a message: an 8-byte plain value, a narrow (UTF-8) string or a UTF-16 string.
using MsgArg = std::variant<std::uint64_t, std::string, std::u16string>;

struct BaseMsgID {
    BaseMsgID(std::string componentFunctionText, std::string mnemonicText, std::vector<MsgArg> args = {})
        : arguments(std::move(args)),
          componentFunction(std::move(componentFunctionText)),
          mnemonic(std::move(mnemonicText)) {}

    std::vector<MsgArg> arguments;
    std::string componentFunction;  // for example "raskit:nbrmapc"
    std::string mnemonic;           // for example "invalidNumInputs"
};

}  // namespace resource_core
