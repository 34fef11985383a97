// One host call from Python: borrow the inputs, call without the GIL, wrap the outputs.
#include "plugin_calls.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "host_buffers.hpp"
#include "hv/plugin.hpp"

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

// Carries one Python call to a plug-in and back. callPlugin has borrowAll turn each input into a
// host handle, passes a table of bare pointers to the plug-in with the GIL released, and wraps the
// outputs once the GIL is held again. HostBuffer lets Python look at the host array behind a
// result, and registerPlugin binds both classes.
std::vector<hv::ArrayPtr> borrowAll(const std::vector<py::object>& inputs) {
    std::vector<hv::ArrayPtr> handles;
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        if (!py::isinstance<py::array>(inputs[k])) {
            throw py::type_error("input " + std::to_string(k) + " is a " +
                                 py::str(py::type::of(inputs[k]).attr("__name__")).cast<std::string>() +
                                 ", not a NumPy array");
        }
        handles.push_back(borrowNdarray(inputs[k].cast<py::array>(), k));
    }
    return handles;
}

// The inputs stay referenced by the caller's list for the whole call, so the
// memory the handles borrow cannot go away while the GIL is released.
py::list callPlugin(const hv::Plugin& plugin, std::int32_t numOutputs,
                    const std::vector<py::object>& inputs) {
    // Checked before the inputs are looked at, so a negative count is the error reported even when
    // an input is wrong too.
    if (numOutputs < 0) {
        throw py::value_error("nargout must not be negative");
    }
    const std::vector<hv::ArrayPtr> handles = borrowAll(inputs);
    // Holds bare pointers only; handles owns the arrays and has to stay alive until the call is
    // over.
    std::vector<const hvArray*> table;
    for (const hv::ArrayPtr& handle : handles) {
        table.push_back(handle.get());
    }
    std::vector<hv::ArrayPtr> outputs;
    {
        // The inner scope bounds the release: the GIL is taken back at its closing brace, also
        // when the call throws, before any Python object is made below.
        py::gil_scoped_release release;
        outputs = plugin.call(numOutputs, table);
    }
    py::list results;
    for (hv::ArrayPtr& output : outputs) {
        // A result's place in the list is its output slot, so an empty slot is appended too and
        // never skipped.
        results.append(ndarrayOverHostArray(std::move(output)));
    }
    return results;
}

py::tuple shapeOf(const HostBuffer& buffer) {
    const hvArray& array = buffer.array();
    py::tuple shape(array.get_number_of_dimensions());
    // Keeps the host's order: a host array of 4 rows and 6 columns gives (4, 6).
    for (std::uint64_t k = 0; k < array.get_number_of_dimensions(); ++k) {
        shape[k] = array.get_dimensions()[k];
    }
    return shape;
}

}  // namespace

// Neither class binds a constructor: Python gets a Plugin from load and meets a HostBuffer as the
// base of a result.
void registerPlugin(py::module_& m) {
    py::class_<HostBuffer>(m, "HostBuffer",
                           "The host array that a result's memory belongs to (the result's ``base``).")
        .def_property_readonly(
            "address",
            [](const HostBuffer& b) { return reinterpret_cast<std::uintptr_t>(b.array().get_pdata()); },
            "The address of the host array's data.")
        .def_property_readonly(
            "class_name", [](const HostBuffer& b) { return hv::className(b.array().get_class_id()); },
            "The host class of the elements, such as 'logical' or 'double'.")
        .def_property_readonly("shape", &shapeOf, "The host array's dimensions, rows first.");

    py::class_<hv::Plugin>(m, "Plugin", "A plug-in opened by the host's loader.")
        .def_static("load", &hv::Plugin::load, py::arg("path"),
                    "Opens the plug-in at ``path`` and checks its interface; PluginLoadError if it cannot.")
        .def_property_readonly("path", &hv::Plugin::path, "The path the plug-in was loaded from.")
        .def("call", &callPlugin, py::arg("nargout"), py::arg("inputs"),
             "Calls the plug-in with Fortran-contiguous arrays and returns a list of\n"
             "max(nargout, 1) outputs (None for a slot the plug-in left empty).");
}

}  // namespace nbrmapc_python
