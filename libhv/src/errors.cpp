// Out-of-line members that anchor the error types' type information in libhv.
#include "hv/errors.hpp"

#include <utility>

namespace hv {

Error::Error(std::string identifier, const std::string& message)
    : std::runtime_error(message), identifier_(std::move(identifier)) {}
Error::~Error() = default;
ModuleError::~ModuleError() = default;
PluginLoadError::~PluginLoadError() = default;

}  // namespace hv
