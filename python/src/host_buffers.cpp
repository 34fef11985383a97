// Borrowing NumPy memory for the host, and handing host memory to NumPy.
#include "host_buffers.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dtype_classes.hpp"

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

std::string inputName(std::size_t position) { return "input " + std::to_string(position); }

std::vector<std::uint64_t> hostDims(const py::array& array) {
    std::vector<std::uint64_t> dims;
    for (py::ssize_t k = 0; k < array.ndim(); ++k) {
        dims.push_back(static_cast<std::uint64_t>(array.shape(k)));
    }
    return dims;
}

std::string shapeText(const std::vector<std::uint64_t>& dims) {
    std::string text = "(";
    for (std::size_t k = 0; k < dims.size(); ++k) {
        text += (k == 0 ? "" : ", ") + std::to_string(dims[k]);
    }
    return text + (dims.size() == 1 ? ",)" : ")");
}

// Fortran strides in bytes. NumPy holds an array only while its itemsize times
// the product of its non-zero dimensions fits in a signed size, zero-size
// arrays included; every stride is at most that product, so none overflows.
std::vector<py::ssize_t> fortranStrides(const std::vector<std::uint64_t>& dims, const py::dtype& dtype) {
    constexpr auto kLimit = static_cast<std::uint64_t>(std::numeric_limits<py::ssize_t>::max());
    std::uint64_t extent = static_cast<std::uint64_t>(dtype.itemsize());
    for (std::uint64_t dim : dims) {
        if (dim != 0 && (__builtin_mul_overflow(extent, dim, &extent) || extent > kLimit)) {
            throw py::value_error("the result, of shape " + shapeText(dims) + " and dtype " +
                                  dtype.attr("name").cast<std::string>() + ", is too large for NumPy");
        }
    }
    std::vector<py::ssize_t> strides;
    std::uint64_t stride = static_cast<std::uint64_t>(dtype.itemsize());
    for (std::uint64_t dim : dims) {
        strides.push_back(static_cast<py::ssize_t>(stride));
        stride *= dim;  // at most extent, or 0 from a zero dimension on
    }
    return strides;
}

}  // namespace

hv::ArrayPtr borrowNdarray(const py::array& array, std::size_t position) {
    const std::optional<hvClassID> classId = classOfDtype(array.dtype());
    if (!classId) {
        throw py::type_error(
            inputName(position) + " has dtype " + py::str(array.dtype()).cast<std::string>() +
            ", which no host class holds; use one of " + hostDtypeNames() + " (in native byte order)");
    }
    const int flags = array.flags();
    if (!(flags & py::detail::npy_api::NPY_ARRAY_F_CONTIGUOUS_) ||
        !(flags & py::detail::npy_api::NPY_ARRAY_ALIGNED_)) {
        throw py::value_error(inputName(position) +
                              " must be Fortran-contiguous and aligned, as host arrays are column-major");
    }
    const std::vector<std::uint64_t> dims = hostDims(array);
    // The host never writes an input, so a read-only array may be lent too.
    return hv::borrowArray(const_cast<void*>(array.data()), *classId, dims.size(), dims.data());
}

py::object ndarrayOverHostArray(hv::ArrayPtr array) {
    if (!array) {
        return py::none();
    }
    const py::dtype dtype = dtypeOfClass(array->get_class_id());
    const std::uint64_t* first = array->get_dimensions();
    const std::vector<std::uint64_t> dims(first, first + array->get_number_of_dimensions());
    const std::vector<py::ssize_t> strides = fortranStrides(dims, dtype);
    const std::vector<py::ssize_t> shape(dims.begin(), dims.end());
    void* data = array->get_pdata();
    if (data == nullptr) {
        return py::array(dtype, shape, strides);
    }
    py::object owner = py::cast(new HostBuffer(std::move(array)), py::return_value_policy::take_ownership);
    return py::array(dtype, shape, strides, data, owner);
}

}  // namespace nbrmapc_python
