// The plug-in loader: opens a module, checks its interface and calls it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/hv_plugin_abi.hpp"
#include "hv/arrays.hpp"

namespace hv {

class HV_API Plugin {
public:
    // Opens the module at path (a name without '/' is taken from the current
    // directory, never searched for), finds both exports and checks the
    // interface it reports. Throws hv::PluginLoadError naming what failed.
    static Plugin load(const std::string& path);

    // Calls the entry point with numOutputs slots (at least one is always
    // provided) and hands the arrays the call created to the caller, slot by
    // slot; an empty slot gives a null pointer. Errors propagate unchanged and
    // everything the call created is destroyed.
    std::vector<ArrayPtr> call(std::int32_t numOutputs, const std::vector<const hvArray*>& inputs) const;

    // The raw entry point, for hosts that manage the slots themselves inside a CallScope.
    hvPluginFunction entry() const noexcept { return entry_; }
    const std::string& path() const noexcept { return path_; }

private:
    Plugin(std::string libraryPath, std::shared_ptr<void> handle, hvPluginFunction entryPoint);

    std::string path_;
    std::shared_ptr<void> handle_;
    hvPluginFunction entry_;
};

}  // namespace hv
