// The host array handle and the array operations a plug-in may call.
#pragma once

#include <cstdint>
#include <vector>

#include "hv_class_id.hpp"
#include "hv_visibility.hpp"

// A handle to one host-owned array, stored column-major: with M rows,
// element (r, c) lies at element offset r + c * M from the data pointer.
// Handles come only from the host's create and borrow operations; every
// operation is const, and concurrent reads of an unchanging array are safe.
class HV_API hvArray {
public:
    // A handle names one array; a copy would alias or double-free its memory.
    hvArray(const hvArray&) = delete;
    hvArray& operator=(const hvArray&) = delete;
    ~hvArray();

    std::uint64_t get_number_of_elements() const;
    // The dimension vector; entry 0 is the row count. It always has at least two entries.
    const std::uint64_t* get_dimensions() const;
    std::uint64_t get_number_of_dimensions() const;
    std::uint64_t get_M() const;
    void* get_pdata() const;

    // Plain ids are answered inline; the signed test sends only ids above 16 to the host.
    hvClassID get_class_id() const {
        return static_cast<std::int32_t>(classId_) <= hvLAST_PLAIN_CLASS_ID ? classId_
                                                                            : _get_class_id_non_trivial();
    }
    hvClassID _get_class_id_non_trivial() const;

    // The data pointer read inline from the handle; the same value as get_pdata().
    void* pdata() const noexcept { return pdata_; }

private:
    friend struct hvArrayFactory;
    hvArray(void* pdata, hvClassID classId, std::vector<std::uint64_t> dims, bool ownsData);

    void* pdata_;
    hvClassID classId_;
    bool ownsData_;
    std::uint64_t numel_;
    std::vector<std::uint64_t> dims_;
};

// Column count: the product of every dimension after the first.
HV_API std::uint64_t hvGetN(const hvArray* a);
HV_API bool* hvGetLogicals(const hvArray* a);
HV_API bool hvIsEmpty(const hvArray* a);

// New arrays are zero-filled (all false for logical arrays). The zeros come
// from the allocator, page by page as memory is first touched, so creating a
// large array costs no pass over its memory. On failure the host raises its own
// error; the returned handle is always usable.
HV_API hvArray* hvCreateLogicalArray(std::uint64_t ndim, const std::uint64_t* dims);
HV_API hvArray* hvCreateNumericArray(std::uint64_t ndim, const std::uint64_t* dims, hvClassID classId,
                                     hvComplexity complexity);
HV_API void hvDestroyArray(hvArray* a);
