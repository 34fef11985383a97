// Scratch memory: the heap for small arrays, 2 MiB-aligned anonymous mappings for large ones.
#include "regions/scratch_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace nbrmapc::passes::regions::detail {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool isLarge(std::size_t bytes) { return bytes >= 4 * kHugePage; }

std::size_t mappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* mapScratch(std::size_t bytes) {
    if (!isLarge(bytes)) {
        void* data = std::malloc(bytes == 0 ? 1 : bytes);
        if (data == nullptr) throw std::bad_alloc();
        return data;
    }
    // One huge page more than needed, so that an aligned start lies inside; the rest is returned.
    const std::size_t length = mappedLength(bytes);
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kHugePage - 1) / kHugePage * kHugePage;
    if (start != rawStart) munmap(raw, start - rawStart);
    if (start - rawStart != kHugePage) {
        munmap(reinterpret_cast<void*>(start + length), kHugePage - (start - rawStart));
    }
    // Refused where transparent huge pages are off: the mapping then works with small pages.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void unmapScratch(void* data, std::size_t bytes) noexcept {
    if (data == nullptr) return;
    if (isLarge(bytes)) {
        munmap(data, mappedLength(bytes));
    } else {
        std::free(data);
    }
}

}  // namespace nbrmapc::passes::regions::detail
