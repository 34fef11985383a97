// The _host extension: the host's loader, arrays and errors for the nbrmapc package.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <tbb/task_arena.h>

#include "connected_regions.hpp"
#include "direct_lookup.hpp"
#include "dtype_classes.hpp"
#include "footprint_steps.hpp"
#include "fused_passes.hpp"
#include "host/hv_plugin_abi.hpp"
#include "host_errors.hpp"
#include "hv/arrays.hpp"
#include "plugin_calls.hpp"
#include "thread_limit.hpp"
#include "vector_targets.hpp"

namespace py = pybind11;

// Runs when Python imports _host and fills the module by handing m to one register function per
// feature, then adds the interface constants, the dtype tuple and two counters. The exception
// classes come first, ahead of Plugin, whose load and call can raise them.
PYBIND11_MODULE(_host, m) {
    m.doc() = "The host side of nbrmapc: the plug-in loader, host arrays over NumPy memory, host errors.";
    nbrmapc_python::registerHostErrors(m);
    nbrmapc_python::registerPlugin(m);
    nbrmapc_python::registerDirectLookup(m);
    nbrmapc_python::registerFusedPasses(m);
    nbrmapc_python::registerFootprintSteps(m);
    nbrmapc_python::registerConnectedRegions(m);
    nbrmapc_python::registerThreadLimit(m);
    nbrmapc_python::registerVectorTargets(m);
    m.attr("INTERFACE_VERSION") = hvPLUGIN_INTERFACE_VERSION;
    m.attr("INTERFACE_FEATURES") = hvPLUGIN_INTERFACE_FEATURES;
    // Ends up as a tuple, so importers cannot alter the shared constant in place.
    m.attr("HOST_DTYPES") = py::tuple(py::cast(nbrmapc_python::hostDtypes()));
    m.def("live_array_count", &hv::liveArrayCount,
          "How many arrays the host created are alive, for leak checks.");
    // Evaluated at each call for the calling thread's task arena, so the answer is not fixed at
    // import.
    m.def(
        "thread_count", [] { return tbb::this_task_arena::max_concurrency(); },
        "The number of threads the plug-in's parallel loops may use.");
}
