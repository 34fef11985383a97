// Borrowing NumPy memory for the host, and handing host memory to NumPy.
#include "host_buffers.hpp"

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
    std::vector<py::ssize_t> shape;
    std::vector<py::ssize_t> strides;
    py::ssize_t stride = dtype.itemsize();
    for (std::uint64_t k = 0; k < array->get_number_of_dimensions(); ++k) {
        shape.push_back(static_cast<py::ssize_t>(array->get_dimensions()[k]));
        strides.push_back(stride);
        stride *= shape.back();
    }
    void* data = array->get_pdata();
    if (data == nullptr) {
        return py::array(dtype, shape, strides);
    }
    py::object owner = py::cast(new HostBuffer(std::move(array)), py::return_value_policy::take_ownership);
    return py::array(dtype, shape, strides, data, owner);
}

}  // namespace nbrmapc_python
