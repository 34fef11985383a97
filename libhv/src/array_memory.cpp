// Zero-filled array memory: calloc for small blocks, 2 MiB-aligned lazily zeroed mappings for large ones.
#include "array_memory.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "hv/errors.hpp"

namespace hv::detail {
namespace {

[[noreturn]] void outOfMemory(std::uint64_t bytes) {
    throw hv::Error("hv:create:outOfMemory",
                    "Out of memory: cannot allocate " + std::to_string(bytes) + " bytes.");
}

bool isLarge(std::uint64_t bytes) { return bytes >= kHugePageBytes; }

// Whole huge pages, so that the page holding the array's last byte is the array's own.
std::uint64_t mappedLength(std::uint64_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// mmap aligns to 4 KiB only: map one huge page more than needed, then unmap
// the unaligned head and the rest of the tail.
void* mapHugePages(std::uint64_t bytes) {
    if (bytes > std::numeric_limits<std::uint64_t>::max() - 2 * kHugePageBytes) {
        outOfMemory(bytes);
    }
    const std::uint64_t length = mappedLength(bytes);
    void* raw =
        mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        outOfMemory(bytes);
    }
    const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = (rawStart + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    const std::uintptr_t head = start - rawStart;
    if (head != 0) {
        munmap(raw, head);
    }
    if (head != kHugePageBytes) {
        munmap(reinterpret_cast<void*>(start + length), kHugePageBytes - head);
    }
    // Refused where transparent huge pages are off or unsupported; the
    // mapping then works as before, with 4 KiB pages, so the answer is ignored.
    madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

}  // namespace

void* allocateZeroed(std::uint64_t bytes) {
    if (isLarge(bytes)) {
        return mapHugePages(bytes);
    }
    void* data = std::calloc(bytes, 1);
    if (data == nullptr) {
        outOfMemory(bytes);
    }
    return data;
}

void releaseZeroed(void* data, std::uint64_t bytes) noexcept {
    if (isLarge(bytes)) {
        munmap(data, mappedLength(bytes));
    } else {
        std::free(data);
    }
}

}  // namespace hv::detail
