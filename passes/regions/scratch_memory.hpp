// Scratch arrays for the runs of a large image: whole 2 MiB pages, kept from one labelling to the next.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace nbrmapc::passes::regions {

namespace detail {
struct Mapping {
    void* data = nullptr;
    std::size_t bytes = 0;  // what was mapped, at least what was asked for
};
Mapping mapScratch(std::size_t bytes);
void unmapScratch(const Mapping& mapping) noexcept;
// The released mappings kept now, and their bytes.
std::pair<std::size_t, std::size_t> keptScratch();
}  // namespace detail

// An array of `count` elements left unset, as `new T[count]` leaves them. Large ones are mappings
// of huge pages, and a released one is kept for the next array that fits it: a labelling touches
// its run arrays once, from every thread at once, and a page the system has to map and zero
// first costs about as much as the labelling's own work on it.
template <class T>
class ScratchArray {
    static_assert(std::is_trivially_destructible_v<T>);

public:
    ScratchArray() = default;
    explicit ScratchArray(std::size_t count) : mapping_(detail::mapScratch(count * sizeof(T))) {}
    ScratchArray(ScratchArray&& other) noexcept : mapping_(std::exchange(other.mapping_, {})) {}
    ScratchArray& operator=(ScratchArray&& other) noexcept {
        std::swap(mapping_, other.mapping_);
        return *this;
    }
    ScratchArray(const ScratchArray&) = delete;  // one owner of the mapping
    ~ScratchArray() { detail::unmapScratch(mapping_); }

    T* get() const { return static_cast<T*>(mapping_.data); }
    T& operator[](std::size_t i) const { return get()[i]; }

private:
    detail::Mapping mapping_;
};

}  // namespace nbrmapc::passes::regions
