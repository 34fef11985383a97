// footprint_steps: a NumPy stack of planes through erosions, dilations, openings and closings by
// one footprint, in the stack's own orientation.
#include "footprint_steps.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "byte_stacks.hpp"
#include "nbrmapc_passes/footprint_steps.hpp"

namespace py = pybind11;
namespace passes = nbrmapc::passes;

namespace nbrmapc_python {
namespace {

// The footprint's cells column-major, as the engine reads them.
std::vector<std::uint8_t> cellsOf(const py::array& footprint) {
    // The dtype is checked here because the forcecast conversion below would otherwise turn an
    // integer or float array into bools without complaint.
    if (footprint.ndim() != 2 || footprint.dtype().kind() != 'b') {
        throw py::value_error("footprint must be a 2-d bool array");
    }
    if (footprint.shape(0) == 0 || footprint.shape(1) == 0) {
        throw py::value_error("footprint must have at least one row and one column");
    }
    // This makes a new array only when the footprint is not already contiguous in Fortran order. A
    // C-order 2-by-3 footprint is reordered to (0,0), (1,0), (0,1), (1,1), (0,2), (1,2).
    const auto cells = py::array_t<bool, py::array::f_style | py::array::forcecast>::ensure(footprint);
    const auto* first = reinterpret_cast<const std::uint8_t*>(cells.data());
    // The bytes are copied into the vector, since `cells` and any converted array it owns end with
    // this function.
    return {first, first + cells.size()};
}

// Each operation's steps, `iterations` of each kind, in order.
std::vector<passes::Morphology> stepsOf(const std::vector<std::string>& operations, long long iterations) {
    // Must come before the cast to std::size_t below, where a negative count would wrap to a huge
    // one.
    if (iterations < 1) throw py::value_error("iterations must be at least 1");
    using passes::Morphology;
    std::vector<Morphology> steps;
    for (const std::string& operation : operations) {
        std::vector<Morphology> kinds;
        if (operation == "erosion") {
            kinds = {Morphology::erosion};
        } else if (operation == "dilation") {
            kinds = {Morphology::dilation};
        } else if (operation == "opening") {
            kinds = {Morphology::erosion, Morphology::dilation};
        } else if (operation == "closing") {
            kinds = {Morphology::dilation, Morphology::erosion};
        } else {
            throw py::value_error("operations must be 'erosion', 'dilation', 'opening' or 'closing', not '" +
                                  operation + "'");
        }
        // Each kind is repeated as a block, not the pair as a whole: "opening" with 2 iterations
        // gives erosion, erosion, dilation, dilation. Alternating them would compute a different
        // result.
        for (const Morphology kind : kinds)
            steps.insert(steps.end(), static_cast<std::size_t>(iterations), kind);
    }
    return steps;
}

// All work on Python objects, from checking the arguments to allocating the result, is done while
// the GIL is held; the engine then gets only raw pointers and plain values.
py::array footprintSteps(const py::array& stack, const py::array& footprint,
                         const std::vector<std::string>& operations, long long iterations, bool border,
                         std::size_t bandRows, std::size_t stripColumns, std::size_t maxFusedReach) {
    const passes::ByteStack image = byteStackOf(stack, "footprint steps");
    const std::vector<std::uint8_t> cells = cellsOf(footprint);
    const std::vector<passes::Morphology> steps = stepsOf(operations, iterations);
    py::array_t<bool, py::array::f_style> result({image.rows, image.columns, image.planes});
    auto* out = reinterpret_cast<std::uint8_t*>(result.mutable_data());
    passes::FootprintOptions options;
    options.outsideSet = border;
    options.bandRows = bandRows;
    options.stripColumns = stripColumns;
    options.maxFusedReach = maxFusedReach;
    // Only a view: it points into `cells`, which must stay alive and unchanged until the run ends.
    const passes::FootprintCells cellsView{cells.data(), static_cast<std::size_t>(footprint.shape(0)),
                                           static_cast<std::size_t>(footprint.shape(1))};
    {
        // Nothing in this block may touch a Python object. The GIL is taken back at the closing
        // brace, or during unwinding if the engine throws, so the return below holds it again.
        const py::gil_scoped_release release;
        passes::runFootprintSteps(steps, cellsView, image, out, options);
    }
    return std::move(result);
}

}  // namespace

void registerFootprintSteps(py::module_& m) {
    // `iterations` is signed so that a negative value reaches the check in stepsOf and its
    // message; a negative band, strip or reach value is already refused by pybind11's conversion
    // to std::size_t.
    m.def("footprint_steps", &footprintSteps, py::arg("stack"), py::arg("footprint"), py::arg("operations"),
          py::arg("iterations"), py::arg("border"), py::arg("band_rows") = 0, py::arg("strip_columns") = 0,
          py::arg("max_fused_reach") = 0,
          "Erosions, dilations, openings and closings by a 2-d bool footprint over a (rows, columns, planes) "
          "bool stack whose rows are one byte apart, each plane its own image, in the order of "
          "`operations` and each `iterations` times, the outside of every plane `border`. The footprint "
          "lies in the stack's orientation, its origin at (rows // 2, columns // 2) as scipy.ndimage "
          "places it: a C-order image goes in as its transpose with the footprint transposed too. "
          "Returns the result as a Fortran-order bool stack of the same shape.");
}

}  // namespace nbrmapc_python
