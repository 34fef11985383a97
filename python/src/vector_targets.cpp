// vector_targets(): which of the kernels' CPU targets this machine runs, best first.
#include "vector_targets.hpp"

#include <string>
#include <vector>

#include <hwy/targets.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

// The plug-in shares this process's libhwy, whose dispatch picks the first of
// these for every lookup (or the one a host forced). "Built for" is judged by
// this extension's Highway settings, which are the plug-in's: the same
// compiler and flags build both.
std::vector<std::string> vectorTargets() {
    std::vector<std::string> names;
    for (const std::int64_t bits : hwy::SupportedAndGeneratedTargets()) {
        names.emplace_back(hwy::TargetName(bits));
    }
    return names;
}

}  // namespace

void registerVectorTargets(py::module_& m) {
    m.def("vector_targets", &vectorTargets,
          "The CPU targets of the plug-in's kernels that this machine runs, best first; the lookup "
          "uses the first.");
}

}  // namespace nbrmapc_python
