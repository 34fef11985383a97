// One lookup with no conversion on the Python side: two arrays in, the host's result out, or None.
#include "direct_lookup.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include <pybind11/numpy.h>

#include "dtype_classes.hpp"
#include "host_buffers.hpp"
#include "hv/plugin.hpp"

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

using npy = py::detail::npy_api;

bool hasFlags(const py::array& array, int flags) { return (array.flags() & flags) == flags; }

// A bool image the plug-in reads as it is: Fortran-contiguous with at least two
// axes (the result then has the image's own shape), or C-contiguous 2-d, which
// is the Fortran-contiguous transpose. Empty when the image needs converting.
std::optional<bool> transposedImage(py::handle image) {
    if (!py::isinstance<py::array>(image)) return std::nullopt;
    const auto array = py::reinterpret_borrow<py::array>(image);
    if (array.dtype().num() != npy::NPY_BOOL_ || array.ndim() < 2 ||
        !hasFlags(array, npy::NPY_ARRAY_ALIGNED_)) {
        return std::nullopt;
    }
    if (hasFlags(array, npy::NPY_ARRAY_F_CONTIGUOUS_)) return false;
    if (array.ndim() == 2 && hasFlags(array, npy::NPY_ARRAY_C_CONTIGUOUS_)) return true;
    return std::nullopt;
}

// A flat, contiguous, aligned table of a dtype with a host class.
std::optional<hvClassID> directTableClass(py::handle table) {
    if (!py::isinstance<py::array>(table)) return std::nullopt;
    const auto array = py::reinterpret_borrow<py::array>(table);
    if (array.ndim() != 1 || !hasFlags(array, npy::NPY_ARRAY_C_CONTIGUOUS_ | npy::NPY_ARRAY_ALIGNED_)) {
        return std::nullopt;
    }
    return classOfDtype(array.dtype());
}

template <std::size_t Width>
void gather(const unsigned char* source, const py::ssize_t* index, std::size_t count, unsigned char* out) {
    for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(out + k * Width, source + static_cast<std::size_t>(index[k]) * Width, Width);
    }
}

// entries[k] = table[index[k]], element by element of any width: the table
// for the transposed image. Empty if the index does not fit the table.
std::optional<std::vector<unsigned char>> permuted(const py::array& table, py::handle indexObject) {
    using Index = py::array_t<py::ssize_t, py::array::c_style>;
    if (!py::isinstance<Index>(indexObject)) return std::nullopt;
    const auto index = py::reinterpret_borrow<Index>(indexObject);
    const auto count = static_cast<std::size_t>(table.size());
    if (index.ndim() != 1 || static_cast<std::size_t>(index.size()) != count) return std::nullopt;
    const py::ssize_t* from = index.data();
    for (std::size_t k = 0; k < count; ++k) {
        if (from[k] < 0 || static_cast<std::size_t>(from[k]) >= count) return std::nullopt;
    }
    const auto* source = static_cast<const unsigned char*>(table.data());
    std::vector<unsigned char> entries(count * static_cast<std::size_t>(table.itemsize()));
    switch (table.itemsize()) {
        case 1: gather<1>(source, from, count, entries.data()); break;
        case 2: gather<2>(source, from, count, entries.data()); break;
        case 4: gather<4>(source, from, count, entries.data()); break;
        default: gather<8>(source, from, count, entries.data()); break;
    }
    return entries;
}

std::vector<std::uint64_t> dimsOf(const py::array& array, bool reversed) {
    std::vector<std::uint64_t> dims(static_cast<std::size_t>(array.ndim()));
    for (std::size_t k = 0; k < dims.size(); ++k) {
        dims[reversed ? dims.size() - 1 - k : k] =
            static_cast<std::uint64_t>(array.shape(static_cast<py::ssize_t>(k)));
    }
    return dims;
}

// None when either argument needs the general path's conversions (or its
// error messages); a table of another length than 16 or 512 for a transposed
// image goes there too, so the plug-in's own error reports it.
py::object directLookup(const hv::Plugin& plugin, py::handle image, py::handle table, py::handle transposed16,
                        py::handle transposed512) {
    const std::optional<bool> transposed = transposedImage(image);
    const std::optional<hvClassID> tableClass = directTableClass(table);
    if (!transposed || !tableClass) return py::none();
    const auto pixels = py::reinterpret_borrow<py::array>(image);
    const auto entries = py::reinterpret_borrow<py::array>(table);
    std::optional<std::vector<unsigned char>> permutedEntries;
    if (*transposed) {
        if (entries.size() != 16 && entries.size() != 512) return py::none();
        permutedEntries = permuted(entries, entries.size() == 16 ? transposed16 : transposed512);
        if (!permutedEntries) return py::none();
    }
    const std::vector<std::uint64_t> imageDims = dimsOf(pixels, *transposed);
    const std::uint64_t tableLength = static_cast<std::uint64_t>(entries.size());
    // The host never writes an input, so a read-only array may be lent too.
    const hv::ArrayPtr imageHandle = hv::borrowArray(const_cast<void*>(pixels.data()), hvLOGICAL_CLASS,
                                                     imageDims.size(), imageDims.data());
    const hv::ArrayPtr tableHandle =
        hv::borrowArray(permutedEntries ? permutedEntries->data() : const_cast<void*>(entries.data()),
                        *tableClass, 1, &tableLength);
    std::vector<hv::ArrayPtr> outputs;
    {
        // The caller's references keep both arrays alive while the GIL is released.
        py::gil_scoped_release release;
        outputs = plugin.call(1, {imageHandle.get(), tableHandle.get()});
    }
    py::object result = ndarrayOverHostArray(std::move(outputs.front()));
    return *transposed ? result.attr("T") : result;
}

}  // namespace

void registerDirectLookup(py::module_& m) {
    m.def("lookup", &directLookup, py::arg("plugin"), py::arg("image"), py::arg("table"),
          py::arg("transposed_16"), py::arg("transposed_512"),
          "One lookup with no conversion: a bool image that is Fortran-contiguous with at least\n"
          "two axes or C-contiguous 2-d, and a flat contiguous table of a host dtype. For a\n"
          "C-contiguous image the plug-in runs on its transpose with the table permuted by\n"
          "``transposed_16`` or ``transposed_512`` (entry k taken from index[k]). Returns the\n"
          "result with the image's shape, or None when the arguments need converting first.");
}

}  // namespace nbrmapc_python
