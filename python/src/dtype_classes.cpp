// The one table that pairs host classes with NumPy dtypes, and its look-ups.
#include "dtype_classes.hpp"

#include <array>

#include "hv/arrays.hpp"
#include "hv/errors.hpp"

namespace py = pybind11;

namespace nbrmapc_python {
namespace {

struct ClassDtype {
    hvClassID classId;
    char kind;  // NumPy's dtype.kind
    py::ssize_t itemsize;
    const char* name;
};

// In the order messages list them: logical first, then the host's numeric order.
constexpr std::array<ClassDtype, 11> kClassDtypes = {{
    {hvLOGICAL_CLASS, 'b', 1, "bool"},
    {hvDOUBLE_CLASS, 'f', 8, "float64"},
    {hvSINGLE_CLASS, 'f', 4, "float32"},
    {hvINT8_CLASS, 'i', 1, "int8"},
    {hvUINT8_CLASS, 'u', 1, "uint8"},
    {hvINT16_CLASS, 'i', 2, "int16"},
    {hvUINT16_CLASS, 'u', 2, "uint16"},
    {hvINT32_CLASS, 'i', 4, "int32"},
    {hvUINT32_CLASS, 'u', 4, "uint32"},
    {hvINT64_CLASS, 'i', 8, "int64"},
    {hvUINT64_CLASS, 'u', 8, "uint64"},
}};

}  // namespace

// Kind and size, not the type number: 'long' and 'long long' are both int64 here.
std::optional<hvClassID> classOfDtype(const py::dtype& dtype) {
    if (!dtype.attr("isnative").cast<bool>()) {
        return std::nullopt;
    }
    for (const ClassDtype& entry : kClassDtypes) {
        if (dtype.kind() == entry.kind && dtype.itemsize() == entry.itemsize) {
            return entry.classId;
        }
    }
    return std::nullopt;
}

// Every result goes through here, so each dtype is made from its name once
// and kept for the interpreter's lifetime (the references are never dropped).
py::dtype dtypeOfClass(hvClassID classId) {
    static std::array<PyObject*, kClassDtypes.size()> made{};
    for (std::size_t k = 0; k < kClassDtypes.size(); ++k) {
        if (kClassDtypes[k].classId == classId) {
            if (made[k] == nullptr) {
                made[k] = py::dtype(kClassDtypes[k].name).release().ptr();
            }
            return py::reinterpret_borrow<py::dtype>(made[k]);
        }
    }
    throw hv::Error("nbrmapc:python:noDtype", "The plug-in returned an array of " + hv::className(classId) +
                                                  " elements, which no NumPy dtype holds.");
}

std::vector<std::string> hostDtypes() {
    std::vector<std::string> names;
    for (const ClassDtype& entry : kClassDtypes) {
        names.emplace_back(entry.name);
    }
    return names;
}

std::string hostDtypeNames() {
    std::string joined;
    for (const std::string& name : hostDtypes()) {
        joined += joined.empty() ? "" : ", ";
        joined += name;
    }
    return joined;
}

}  // namespace nbrmapc_python
