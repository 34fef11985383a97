// The plug-in loader: dlopen, both exports, the interface check, and owning calls.
#include "hv/plugin.hpp"

#include <dlfcn.h>

#include <algorithm>

#include "hv/call_scope.hpp"
#include "hv/errors.hpp"

#include "plugin_file.hpp"

namespace hv {
namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw PluginLoadError("hv:plugin:loadFailed", "Cannot load plug-in '" + path + "': " + why);
}

std::string lastDlError() {
    const char* text = dlerror();
    return text != nullptr ? text : "unknown error";
}

// A bare name would make dlopen search the library path; a plug-in is a file.
std::string asFilePath(const std::string& path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

// RTLD_NODELETE keeps the code mapped after dlclose: exceptions a plug-in threw
// and arrays it described keep pointing into it after the Plugin is gone.
// The file is checked first, for what dlopen gets wrong: it would wait for ever
// on a named pipe, say "No such file or directory" of a library built for
// another machine, and map a file cut short, so that the process died of SIGBUS
// when it touched a page past the end. dlopen then opens the file again by its
// name (loaded through a descriptor's /proc name, the library would be known to
// debuggers and symbolizers by that name alone), so a file swapped in between
// the two is not checked.
std::shared_ptr<void> openLibrary(const std::string& path) {
    const std::string problem = pluginFileProblem(asFilePath(path));
    if (!problem.empty()) {
        refuse(path, problem);
    }
    void* handle = dlopen(asFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        refuse(path, lastDlError());
    }
    return std::shared_ptr<void>(handle, [](void* h) { dlclose(h); });
}

template <typename Function>
Function findExport(const std::shared_ptr<void>& handle, const std::string& path, const char* name) {
    dlerror();
    void* symbol = dlsym(handle.get(), name);
    if (symbol == nullptr) {
        refuse(path, std::string("it does not export '") + name + "'");
    }
    return reinterpret_cast<Function>(symbol);
}

void checkInterface(hvPluginVersionFunction version, const std::string& path) {
    std::int32_t interfaceVersion = 0;
    std::int32_t interfaceFeatures = 0;
    version(&interfaceVersion, &interfaceFeatures);
    if (interfaceVersion != hvPLUGIN_INTERFACE_VERSION || interfaceFeatures != hvPLUGIN_INTERFACE_FEATURES) {
        refuse(path, "it requires interface version " + std::to_string(interfaceVersion) + " with features " +
                         std::to_string(interfaceFeatures) + ", but this host provides version " +
                         std::to_string(hvPLUGIN_INTERFACE_VERSION) + " with features " +
                         std::to_string(hvPLUGIN_INTERFACE_FEATURES));
    }
}

}  // namespace

Plugin::Plugin(std::string libraryPath, std::shared_ptr<void> handle, hvPluginFunction entryPoint)
    : path_(std::move(libraryPath)), handle_(std::move(handle)), entry_(entryPoint) {}

Plugin Plugin::load(const std::string& path) {
    std::shared_ptr<void> handle = openLibrary(path);
    const auto entry = findExport<hvPluginFunction>(handle, path, hvPLUGIN_FUNCTION_NAME);
    const auto version = findExport<hvPluginVersionFunction>(handle, path, hvPLUGIN_VERSION_FUNCTION_NAME);
    checkInterface(version, path);
    return Plugin(path, std::move(handle), entry);
}

std::vector<ArrayPtr> Plugin::call(std::int32_t numOutputs, const std::vector<const hvArray*>& inputs) const {
    std::vector<hvArray*> slots(static_cast<std::size_t>(std::max<std::int32_t>(numOutputs, 1)), nullptr);
    std::vector<const hvArray*> inputTable(inputs);
    CallScope scope;
    entry_(numOutputs, slots.data(), static_cast<std::int32_t>(inputTable.size()), inputTable.data());
    std::vector<ArrayPtr> outputs;
    outputs.reserve(slots.size());
    for (hvArray* slot : slots) {
        outputs.push_back(slot != nullptr ? scope.release(slot) : nullptr);
    }
    return outputs;
}

}  // namespace hv
