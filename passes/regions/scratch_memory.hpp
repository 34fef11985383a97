// Scratch arrays for the runs of a large image: whole 2 MiB pages where the system gives them.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace nbrmapc::passes::regions {

namespace detail {
void* mapScratch(std::size_t bytes);
void unmapScratch(void* data, std::size_t bytes) noexcept;
}  // namespace detail

// An array of `count` elements left unset, as `new T[count]` leaves them. Large ones are
// mappings of their own asking for huge pages: a labelling's first touch of its run arrays,
// from every thread at once, then faults a page per 2 MiB instead of per 4 KiB.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    ScratchArray() = default;
    explicit ScratchArray(std::size_t count)
        : data_(static_cast<T*>(detail::mapScratch(count * sizeof(T)))), bytes_(count * sizeof(T)) {}
    ScratchArray(ScratchArray&& other) noexcept : data_(other.data_), bytes_(other.bytes_) {
        other.data_ = nullptr;
    }
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;  // one owner of the mapping
    ~ScratchArray() { detail::unmapScratch(data_, bytes_); }

    T* get() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t bytes_ = 0;
};

}  // namespace nbrmapc::passes::regions
