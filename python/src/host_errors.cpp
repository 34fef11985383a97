// Registers the host's exception hierarchy with Python and translates it.
#include "host_errors.hpp"

#include <exception>

#include "hv/errors.hpp"

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

// The classes are made once per interpreter and live as long as it does.
struct ErrorTypes {
    py::handle hostError;
    py::handle hostMemoryError;
    py::handle moduleError;
    py::handle pluginLoadError;
};
ErrorTypes errorTypes;

// The host's identifier for an array it found no memory for.
constexpr const char* kOutOfMemory = "hv:create:outOfMemory";

py::handle makeType(py::module_& m, const char* name, py::handle base, const char* doc) {
    py::object type = py::exception<hv::Error>(m, name, base);
    type.attr("__module__") = "nbrmapc";
    type.attr("__doc__") = doc;
    type.attr("identifier") = "";
    return type.release();
}

// The message is the exception's only argument, as for any Python exception;
// the identifier rides along as an attribute.
void raise(py::handle type, const hv::Error& error) {
    py::object instance = type(error.what());
    instance.attr("identifier") = error.identifier();
    PyErr_SetObject(type.ptr(), instance.ptr());
}

void translate(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const hv::ModuleError& error) {
        raise(errorTypes.moduleError, error);
    } catch (const hv::PluginLoadError& error) {
        raise(errorTypes.pluginLoadError, error);
    } catch (const hv::Error& error) {
        raise(error.identifier() == kOutOfMemory ? errorTypes.hostMemoryError : errorTypes.hostError, error);
    }
}

}  // namespace

void registerHostErrors(py::module_& m) {
    errorTypes.hostError =
        makeType(m, "HostError", PyExc_RuntimeError,
                 "An error of the host side, with its message identifier in ``identifier``.");
    // Also a MemoryError, so that one handler catches running out of memory in
    // the host and in NumPy alike.
    const py::tuple memoryBases = py::make_tuple(errorTypes.hostError, py::handle(PyExc_MemoryError));
    errorTypes.hostMemoryError =
        makeType(m, "HostMemoryError", memoryBases,
                 "The host found no memory for an array (``identifier`` ``'hv:create:outOfMemory'``):\n"
                 "a `HostError` that is also a `MemoryError`, as NumPy's own is.");
    errorTypes.moduleError =
        makeType(m, "ModuleError", errorTypes.hostError,
                 "An error the plug-in raised; ``identifier`` names it, for example\n"
                 "``'raskit:nbrmap:invalidLUTLength'``, and the message is the host catalogue's text.");
    errorTypes.pluginLoadError =
        makeType(m, "PluginLoadError", errorTypes.hostError,
                 "The plug-in cannot be opened, lacks an export, or speaks another interface.");
    py::register_exception_translator(&translate);
}

}  // namespace nbrmapc_python
