// The exceptions through which errors reach a host's caller.
#pragma once

#include <stdexcept>
#include <string>

#include "host/hv_visibility.hpp"

namespace hv {

// Every error carries an identifier ("component:mnemonic") and a text for people.
class HV_API Error : public std::runtime_error {
public:
    Error(std::string identifier, const std::string& message);
    ~Error() override;
    const std::string& identifier() const noexcept { return identifier_; }

private:
    std::string identifier_;
};

// A plug-in's error, taken over by the host's error channel.
class HV_API ModuleError : public Error {
public:
    using Error::Error;
    ~ModuleError() override;
};

// A plug-in that cannot be opened, lacks an export, or speaks another interface.
class HV_API PluginLoadError : public Error {
public:
    using Error::Error;
    ~PluginLoadError() override;
};

}  // namespace hv
