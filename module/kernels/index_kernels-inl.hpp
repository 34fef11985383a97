// Per-target kernels that form indices in vectors and copy the selected entries one by one.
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

// Copies the entries that a vector's indices select, byte for byte: numeric
// entries arrive unchanged, NaN payloads and signed zeros included. A table
// of 16 or 512 entries stays in the first-level cache, so the reads are cheap.
template <std::size_t kBytes, typename Index>
HWY_INLINE void copyEntries(const ColumnRun& run, std::uint64_t r, const Index* index, std::size_t count) {
    const auto* const table = static_cast<const std::uint8_t*>(run.table);
    std::uint8_t* const out = static_cast<std::uint8_t*>(run.out) + r * kBytes;
    for (std::size_t i = 0; i < count; ++i) std::memcpy(out + i * kBytes, table + index[i] * kBytes, kBytes);
}

// 16-bit indices from their low and high bytes.
template <class D16, class V8>
HWY_INLINE hn::Vec<D16> widenIndex(D16 d16, V8 low, V8 high) {
    return hn::Or(hn::PromoteTo(d16, low), hn::ShiftLeft<8>(hn::PromoteTo(d16, high)));
}

// 512 entries of kBytes each. The low eight bits of the index (left and centre
// columns, above right and right) fit a byte; bit 8 (below right) joins them
// as the indices widen to 16 bits.
template <std::size_t kBytes>
struct CopyEntries3by3 {
    const ColumnRun& run;
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const std::uint8_t* const centre = run.column + r;
        const std::uint8_t* const right = centre + run.rows;
        const hn::Vec<D> low =
            hn::Or(hn::Or(columnCode(d, centre - run.rows, 1), columnCode(d, centre, 8)),
                   hn::Or(weightWhereSet(d, right - 1, 64), weightWhereSet(d, right, 128)));
        const hn::Vec<D> high = weightWhereSet(d, right + 1, 1);

        const hn::Half<D> dh;
        const hn::Repartition<std::uint16_t, D> d16;
        HWY_ALIGN std::uint16_t index[HWY_MAX_BYTES];
        hn::Store(widenIndex(d16, hn::LowerHalf(dh, low), hn::LowerHalf(dh, high)), d16, index);
        hn::Store(widenIndex(d16, hn::UpperHalf(dh, low), hn::UpperHalf(dh, high)), d16,
                  index + hn::Lanes(d16));
        copyEntries<kBytes>(run, r, index, hn::Lanes(d));
    }
};

// 16 entries of kBytes each: the 2-by-2 index fits a byte.
template <std::size_t kBytes>
struct CopyEntries2by2 {
    const ColumnRun& run;
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const std::uint8_t* const pixel = run.column + r;
        const std::uint8_t* const right = pixel + run.rows;
        HWY_ALIGN std::uint8_t index[HWY_MAX_BYTES];
        hn::Store(hn::Or(hn::Or(weightWhereSet(d, pixel, 1), weightWhereSet(d, pixel + 1, 2)),
                         hn::Or(weightWhereSet(d, right, 4), weightWhereSet(d, right + 1, 8))),
                  d, index);
        copyEntries<kBytes>(run, r, index, hn::Lanes(d));
    }
};

template <std::size_t kBytes>
void Entries3by3(const ColumnRun& run) {
    forEachVector(run, CopyEntries3by3<kBytes>{run});
}

template <std::size_t kBytes>
void Entries2by2(const ColumnRun& run) {
    forEachVector(run, CopyEntries2by2<kBytes>{run});
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_INDEX_KERNELS_INL_HPP_
