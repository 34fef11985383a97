// Per-target kernels that form 512-entry indices in vectors and copy the selected entries one by one.
// Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_
#undef NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_
#else
#define NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_
#endif

#include <cstdint>
#include <cstring>

#include <hwy/highway.h>

#include "kernels/column_kernels.hpp"
#include "kernels/neighbour_bits-inl.hpp"

// One-lane vectors cannot hold a 16-byte table; that target has no kernels.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace raskit::nbrmapc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 16-bit indices from their low and high bytes.
template <class D16, class V8>
HWY_INLINE hn::Vec<D16> widenIndex(D16 d16, V8 low, V8 high) {
    return hn::Or(hn::PromoteTo(d16, low), hn::ShiftLeft<8>(hn::PromoteTo(d16, high)));
}

// 512-entry indices of one vector of rows into indices[r - first]. The low
// eight bits (left and centre columns, above right and right) fit a byte;
// bit 8 (below right) joins them as the indices widen to 16 bits.
struct Indices3by3 {
    using Index = std::uint16_t;
    const ColumnRun run;  // a copy: stores through the output cannot change it
    Index* indices;
    std::uint64_t first;
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const std::uint8_t* const centre = run.column + r;
        const std::uint8_t* const right = centre + run.rows;
        const hn::Vec<D> low = addWeightWhereSet(
            d,
            addWeightWhereSet(d, addColumnCode(d, columnCode(d, centre - run.rows, 1), centre, 8), right - 1,
                              64),
            right, 128);
        const hn::Vec<D> high = weightWhereSet(d, right + 1, 1);
        const hn::Half<D> dh;
        const hn::Repartition<std::uint16_t, D> d16;
        Index* const at = indices + (r - first);
        hn::StoreU(widenIndex(d16, hn::LowerHalf(dh, low), hn::LowerHalf(dh, high)), d16, at);
        hn::StoreU(widenIndex(d16, hn::UpperHalf(dh, low), hn::UpperHalf(dh, high)), d16,
                   at + hn::Lanes(d16));
    }
};

// Forms the indices of a few hundred rows at a time in vectors, then copies
// the entries they select byte for byte: numeric entries arrive unchanged, NaN
// payloads and signed zeros included. A table of 16 or 512 entries stays in
// the first-level cache, and the indices have left the store buffer by the
// time they are read back.
template <class Indices, std::size_t kBytes>
void copyEntries(const ColumnRun& run) {
    constexpr std::uint64_t kChunk = 256;
    HWY_ALIGN typename Indices::Index indices[2 * kChunk];
    const auto* const table = static_cast<const std::uint8_t*>(run.entries);
    auto* const out = static_cast<std::uint8_t*>(run.out);
    for (std::uint64_t first = run.begin; first != run.end;) {
        // The last chunk takes what is left, so that none is shorter than a vector.
        const std::uint64_t last = run.end - first < 2 * kChunk ? run.end : first + kChunk;
        const ColumnRun chunk{run.column, run.rows, first, last, run.table, run.entries, run.out};
        forEachVector(chunk, Indices{run, indices, first});
        for (std::uint64_t r = first; r != last; ++r) {
            std::memcpy(out + r * kBytes, table + indices[r - first] * kBytes, kBytes);
        }
        first = last;
    }
}

template <std::size_t kBytes>
void Entries3by3(const ColumnRun& run) {
    copyEntries<Indices3by3, kBytes>(run);
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_
