// The array handle, its operations, and the create, borrow and destroy operations.
#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

#include "array_memory.hpp"
#include "host/hv_array.hpp"
#include "hv/arrays.hpp"
#include "hv/call_scope.hpp"
#include "hv/errors.hpp"

namespace {

std::atomic<std::uint64_t> createdArrays{0};
std::atomic<std::uint64_t> liveArrays{0};

// Every handle has at least two dimensions, so entry 0 (rows) always exists:
// a vector of one dimension n is n-by-1, and an empty vector is 1-by-1.
std::vector<std::uint64_t> normalisedDims(std::uint64_t ndim, const std::uint64_t* dims) {
    std::vector<std::uint64_t> out(dims, dims + ndim);
    while (out.size() < 2) {
        out.push_back(1);
    }
    return out;
}

// The product of the factors, or hv:create:tooLarge when it does not fit in 64
// bits. A zero factor makes it zero wherever it stands, so the test comes first.
std::uint64_t checkedProduct(const std::uint64_t* begin, const std::uint64_t* end, std::uint64_t product) {
    if (std::find(begin, end, std::uint64_t{0}) != end) {
        return 0;
    }
    for (const std::uint64_t* f = begin; f != end; ++f) {
        if (product > std::numeric_limits<std::uint64_t>::max() / *f) {
            throw hv::Error("hv:create:tooLarge", "The requested array is too large to address.");
        }
        product *= *f;
    }
    return product;
}

// The array's size in bytes. An empty array holds no bytes, but its column
// count (hvGetN) must still be exact, so that is checked on its own.
std::uint64_t checkedBytes(const std::vector<std::uint64_t>& shape, std::uint64_t elementBytes) {
    const std::uint64_t* begin = shape.data();
    const std::uint64_t* end = begin + shape.size();
    checkedProduct(begin + 1, end, 1);
    return checkedProduct(begin, end, elementBytes);
}

}  // namespace

// Keeps the handle's constructor private to the host library.
struct hvArrayFactory {
    static hv::ArrayPtr make(void* pdata, hvClassID classId, std::vector<std::uint64_t> dims, bool owns) {
        return hv::ArrayPtr(new hvArray(pdata, classId, std::move(dims), owns));
    }

    // The memory comes zeroed but untouched (see allocateZeroed), so the module's
    // parallel loop is the first to write each page and the pages land near the
    // threads that use them.
    static hvArray* create(std::uint64_t ndim, const std::uint64_t* dims, hvClassID classId) {
        std::vector<std::uint64_t> shape = normalisedDims(ndim, dims);
        const std::uint64_t bytes = checkedBytes(shape, hv::elementSize(classId));
        void* data = bytes != 0 ? hv::detail::allocateZeroed(bytes) : nullptr;
        hv::ArrayPtr a;
        try {
            a = make(data, classId, std::move(shape), true);
        } catch (...) {
            if (data != nullptr) {
                hv::detail::releaseZeroed(data, bytes);
            }
            throw;
        }
        if (hv::CallScope* scope = hv::CallScope::current()) {
            scope->adopt(a.get());
        }
        ++createdArrays;
        return a.release();
    }
};

hvArray::hvArray(void* pdata, hvClassID classId, std::vector<std::uint64_t> dims, bool ownsData)
    : pdata_(pdata), classId_(classId), ownsData_(ownsData), numel_(1), dims_(std::move(dims)) {
    for (const std::uint64_t d : dims_) {
        numel_ *= d;
    }
    if (ownsData_) {
        ++liveArrays;
    }
}

hvArray::~hvArray() {
    if (ownsData_) {
        if (pdata_ != nullptr) {
            hv::detail::releaseZeroed(pdata_, numel_ * hv::elementSize(classId_));
        }
        --liveArrays;
    }
}

std::uint64_t hvArray::get_number_of_elements() const { return numel_; }
const std::uint64_t* hvArray::get_dimensions() const { return dims_.data(); }
std::uint64_t hvArray::get_number_of_dimensions() const { return dims_.size(); }
std::uint64_t hvArray::get_M() const { return dims_[0]; }
void* hvArray::get_pdata() const { return pdata_; }

// Ids above 16 are classes the host defines beyond the plain ones; this host
// keeps them as they were created.
hvClassID hvArray::_get_class_id_non_trivial() const { return classId_; }

std::uint64_t hvGetN(const hvArray* a) {
    std::uint64_t columns = 1;
    for (std::uint64_t k = 1; k < a->get_number_of_dimensions(); ++k) {
        columns *= a->get_dimensions()[k];
    }
    return columns;
}

bool* hvGetLogicals(const hvArray* a) { return static_cast<bool*>(a->get_pdata()); }
bool hvIsEmpty(const hvArray* a) { return a->get_number_of_elements() == 0; }

hvArray* hvCreateLogicalArray(std::uint64_t ndim, const std::uint64_t* dims) {
    return hvArrayFactory::create(ndim, dims, hvLOGICAL_CLASS);
}

hvArray* hvCreateNumericArray(std::uint64_t ndim, const std::uint64_t* dims, hvClassID classId,
                              hvComplexity complexity) {
    if (complexity != hvREAL) {
        throw hv::Error("hv:create:complexUnsupported", "This host stores real arrays only.");
    }
    // Any other id would give an array of opaque elements that looks like a result.
    if (classId < hvDOUBLE_CLASS || classId > hvUINT64_CLASS) {
        throw hv::Error("hv:create:notNumericClass",
                        "Cannot create a numeric array of class id " +
                            std::to_string(static_cast<std::int32_t>(classId)) +
                            ": the numeric classes are double, single, int8, uint8, int16, uint16, int32, "
                            "uint32, int64 and uint64.");
    }
    return hvArrayFactory::create(ndim, dims, classId);
}

void hvDestroyArray(hvArray* a) { delete a; }

namespace hv {

ArrayPtr borrowArray(void* data, hvClassID classId, std::uint64_t ndim, const std::uint64_t* dims) {
    std::vector<std::uint64_t> shape = normalisedDims(ndim, dims);
    checkedBytes(shape, elementSize(classId));
    return hvArrayFactory::make(data, classId, std::move(shape), false);
}

std::uint64_t createdArrayCount() { return createdArrays.load(); }
std::uint64_t liveArrayCount() { return liveArrays.load(); }

}  // namespace hv
