// Scratch memory: the heap for small arrays; for large ones 2 MiB-aligned anonymous mappings,
// a few of which are kept once released.
#include "regions/scratch_memory.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace nbrmapc::passes::regions::detail {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// What is kept for later: a few mappings, 512 MiB in all, marked free so that the system takes
// their pages back when memory runs short (the next use then faults them in again).
constexpr std::size_t kKeptMappings = 8;
constexpr std::size_t kKeptBytes = std::size_t{512} << 20;

bool isLarge(std::size_t bytes) { return bytes >= 4 * kHugePage; }

std::size_t mappedLength(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

class KeptMappings {
public:
    // The newest kept mapping of `bytes` to twice that, if there is one: its pages are the most
    // likely to be still in place and in cache.
    Mapping take(std::size_t bytes) {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto at = kept_.rbegin(); at != kept_.rend(); ++at) {
            if (at->bytes >= bytes && at->bytes <= 2 * bytes) {
                const Mapping found = *at;
                kept_.erase(std::next(at).base());
                keptBytes_ -= found.bytes;
                return found;
            }
        }
        return {};
    }
    // Keeps the mapping, giving back the oldest kept ones beyond the limits; false when it is too
    // large to keep.
    bool keep(const Mapping& mapping) {
        if (mapping.bytes > kKeptBytes) return false;
        madvise(mapping.data, mapping.bytes, MADV_FREE);
        const std::lock_guard<std::mutex> guard(lock_);
        while (!kept_.empty() && (kept_.size() == kKeptMappings || keptBytes_ + mapping.bytes > kKeptBytes)) {
            munmap(kept_.front().data, kept_.front().bytes);
            keptBytes_ -= kept_.front().bytes;
            kept_.erase(kept_.begin());
        }
        kept_.push_back(mapping);
        keptBytes_ += mapping.bytes;
        return true;
    }

    std::pair<std::size_t, std::size_t> counts() {
        const std::lock_guard<std::mutex> guard(lock_);
        return {kept_.size(), keptBytes_};
    }

private:
    std::mutex lock_;
    std::vector<Mapping> kept_;  // oldest first
    std::size_t keptBytes_ = 0;
};

KeptMappings& keptMappings() {
    static KeptMappings* const kept = new KeptMappings;  // never destroyed: threads may outlive exit
    return *kept;
}

// One huge page more than needed, so that an aligned start lies inside; the rest is returned.
Mapping mapHugePages(std::size_t bytes) {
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
    return {reinterpret_cast<void*>(start), length};
}

}  // namespace

Mapping mapScratch(std::size_t bytes) {
    if (!isLarge(bytes)) {
        void* data = std::malloc(bytes == 0 ? 1 : bytes);
        if (data == nullptr) throw std::bad_alloc();
        return {data, bytes};
    }
    const Mapping kept = keptMappings().take(mappedLength(bytes));
    return kept.data != nullptr ? kept : mapHugePages(bytes);
}

std::pair<std::size_t, std::size_t> keptScratch() { return keptMappings().counts(); }

void unmapScratch(const Mapping& mapping) noexcept {
    if (mapping.data == nullptr) return;
    if (!isLarge(mapping.bytes)) {
        std::free(mapping.data);
    } else if (!keptMappings().keep(mapping)) {
        munmap(mapping.data, mapping.bytes);
    }
}

}  // namespace nbrmapc::passes::regions::detail
