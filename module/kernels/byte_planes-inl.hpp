// Per-target byte lookups: one byte plane of a 16- or 512-entry table per shuffle, and the planes stored
// interleaved as whole entries. Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_BYTE_PLANES_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_BYTE_PLANES_INL_HPP_
#undef NBRMAPC_KERNELS_BYTE_PLANES_INL_HPP_
#else
#define NBRMAPC_KERNELS_BYTE_PLANES_INL_HPP_
#endif

#include <cstddef>
#include <cstdint>

#include <hwy/highway.h>

#include "kernels/column_kernels.hpp"
#include "kernels/neighbour_bits-inl.hpp"

// One-lane vectors cannot hold a 16-byte table; that target has no kernels.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace raskit::nbrmapc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Full 64-byte vectors with byte permutes over one or two vectors (vpermb,
// vpermi2b): a 64- or 128-byte table is one instruction away.
template <class D>
constexpr bool kHasBytePermutes = HWY_TARGET == HWY_AVX3_DL&& hn::MaxLanes(D()) == 64;

// Looks a table of 16 * 2^k bytes up: `inBlock` (0 to 15) picks a byte of a
// 16-byte block by one shuffle, and the k masks, highest block bit first,
// pick the block where they are false. Blocks are loaded at each use; from a
// table the kernel owns (withOwnTable) the compiler keeps them in registers.
template <class D>
HWY_INLINE hn::Vec<D> lookupBlocks(D d, const std::uint8_t* blocks, hn::Vec<D> inBlock) {
    return hn::TableLookupBytes(hn::LoadDup128(d, blocks), inBlock);
}
template <class D, class M, class... Lower>
HWY_INLINE hn::Vec<D> lookupBlocks(D d, const std::uint8_t* blocks, hn::Vec<D> inBlock, M clear,
                                   Lower... lower) {
    constexpr std::size_t kHalf = std::size_t{16} << sizeof...(Lower);
    return hn::IfThenElse(clear, lookupBlocks(d, blocks, inBlock, lower...),
                          lookupBlocks(d, blocks + kHalf, inBlock, lower...));
}

#if HWY_TARGET == HWY_AVX3_DL
// table[index & 63] for each byte.
HWY_INLINE hn::Vec512<std::uint8_t> permute64(const std::uint8_t* table, hn::Vec512<std::uint8_t> index) {
    return hn::Vec512<std::uint8_t>{_mm512_permutexvar_epi8(index.raw, _mm512_loadu_si512(table))};
}
// table[index & 127] for each byte.
HWY_INLINE hn::Vec512<std::uint8_t> permute128(const std::uint8_t* table, hn::Vec512<std::uint8_t> index) {
    return hn::Vec512<std::uint8_t>{
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table), index.raw, _mm512_loadu_si512(table + 64))};
}
#endif

// Off AVX-512 a select of two vectors is a byte blend, which fewer of the
// core's ports run than an or; a byte shuffle clears every lane whose index
// has its top bit set. So each of four blocks can get an index of its own,
// with the top bit set in the lanes whose pixels pick another of the four,
// and or-ing the four blocks' shuffles picks among them with no blend: 24 ors
// and 7 blends for a 512-byte plane where 31 blends did it. The four indices
// cost 13 instructions a vector, which two planes or more repay: on AVX2, one
// thread, two-byte entries gained 6 to 10 %, one-byte ones lost up to 9 %.
template <std::size_t kBytes>
constexpr bool kOrsInsteadOfBlends = kBytes >= 2 && !kHasMaskRegisters;

// What picks one of 512 entries for one vector of rows, formed once and used
// for every byte plane. The 3-by-3 index counts down each column, left column
// first: bits 0 to 2 the left column, 3 to 5 the centre, 6 to 8 the right.
// With byte permutes `low` holds bits 0 to 6 and the masks bits 8 and 7; with
// ors `inFour` holds bits 0 to 3 for each block of a group of four (picked by
// bits 4 and 5) and the masks bits 8 to 6; otherwise `low` holds bits 0 to 3
// and the masks bits 8 down to 4.
template <class D, bool kOrs>
struct Key512 {
    static constexpr std::size_t kMasks = kHasBytePermutes<D> ? 2 : kOrs ? 3 : 5;
    hn::Vec<D> low;
    hn::Mask<D> clear[kMasks];  // where the index bit is clear, highest bit first
    hn::Vec<D> inFour[kOrs ? 4 : 1];
};

template <bool kOrs, class D>
HWY_INLINE Key512<D, kOrs> key512(D d, const std::uint8_t* centre, std::uint64_t rows) {
    const std::uint8_t* const right = centre + rows;
    const hn::Vec<D> left = columnCode(d, centre - rows, 1);
    if constexpr (kHasBytePermutes<D>) {
        return {addWeightWhereSet(d, addColumnCode(d, left, centre, 8), right - 1, 64),
                {clearAt(d, right + 1), clearAt(d, right)},
                {}};
    } else if constexpr (kOrs) {
        const hn::Vec<D> low = addWeightWhereSet(d, left, centre - 1, 8);
        const hn::Mask<D> clear4 = clearAt(d, centre);
        const hn::Mask<D> clear5 = clearAt(d, centre + 1);
        const hn::Vec<D> elsewhere = hn::Set(d, 0x80);
        // Block k of four is the lanes where bit 4 is k & 1 and bit 5 is k >> 1.
        const auto indexFor = [&](hn::Mask<D> here) {
            return hn::Or(low, hn::IfThenZeroElse(here, elsewhere));
        };
        return {low,
                {clearAt(d, right + 1), clearAt(d, right), clearAt(d, right - 1)},
                {indexFor(hn::And(clear4, clear5)), indexFor(hn::AndNot(clear4, clear5)),
                 indexFor(hn::AndNot(clear5, clear4)),
                 hn::Or(low, hn::IfThenElseZero(hn::Or(clear4, clear5), elsewhere))}};
    } else {
        return {addWeightWhereSet(d, left, centre - 1, 8),
                {clearAt(d, right + 1), clearAt(d, right), clearAt(d, right - 1), clearAt(d, centre + 1),
                 clearAt(d, centre)},
                {}};
    }
}

// The entries of one group of four 16-byte blocks, picked by or-ing the shuffles.
template <class D>
HWY_INLINE hn::Vec<D> lookupFour(D d, const std::uint8_t* blocks, const hn::Vec<D> (&inFour)[4]) {
    const auto block = [&](std::size_t k) {
        return hn::TableLookupBytesOr0(hn::LoadDup128(d, blocks + 16 * k), inFour[k]);
    };
    return hn::Or(hn::Or(block(0), block(1)), hn::Or(block(2), block(3)));
}

// The groups of four from `groups` on, picked by the masks from `clear` on, highest first.
template <std::size_t kLevels, class D>
HWY_INLINE hn::Vec<D> lookupGroups(D d, const std::uint8_t* groups, const Key512<D, true>& key,
                                   std::size_t level) {
    if constexpr (kLevels == 0) {
        static_cast<void>(level);
        return lookupFour(d, groups, key.inFour);
    } else {
        constexpr std::size_t kHalf = std::size_t{64} << (kLevels - 1);
        return hn::IfThenElse(key.clear[level], lookupGroups<kLevels - 1>(d, groups, key, level + 1),
                              lookupGroups<kLevels - 1>(d, groups + kHalf, key, level + 1));
    }
}

// plane[index] for a 512-byte plane: four two-vector permutes and three
// selects with byte permutes; 32 shuffles, 24 ors and 7 selects with ors;
// 32 shuffles and 31 selects otherwise.
template <class D, bool kOrs>
HWY_INLINE hn::Vec<D> lookup512(D d, const std::uint8_t* plane, const Key512<D, kOrs>& key) {
#if HWY_TARGET == HWY_AVX3_DL
    if constexpr (kHasBytePermutes<D>) {
        const hn::Mask<D> clear7 = key.clear[1];
        return hn::IfThenElse(
            key.clear[0],
            hn::IfThenElse(clear7, permute128(plane, key.low), permute128(plane + 128, key.low)),
            hn::IfThenElse(clear7, permute128(plane + 256, key.low), permute128(plane + 384, key.low)));
    } else
#endif
        if constexpr (kOrs) {
        return lookupGroups<3>(d, plane, key, 0);
    } else {
        return lookupBlocks(d, plane, key.low, key.clear[0], key.clear[1], key.clear[2], key.clear[3],
                            key.clear[4]);
    }
}

// Stores kBytes byte vectors (plane j holding byte j of each row's entry) as
// whole little-endian entries from out onward: row i's entry at out + i * kBytes.
template <std::size_t kBytes, class D>
HWY_INLINE void storeEntries(D d, const hn::Vec<D> (&planes)[kBytes], std::uint8_t* out) {
    if constexpr (kBytes == 1) {
        hn::StoreU(planes[0], d, out);
    } else if constexpr (kBytes == 2) {
        hn::StoreInterleaved2(planes[0], planes[1], d, out);
    } else if constexpr (kBytes == 4) {
        hn::StoreInterleaved4(planes[0], planes[1], planes[2], planes[3], d, out);
    } else {
        static_assert(kBytes == 8);
        // Pairs of planes as 16-bit lanes in row order, four of which interleave into entries.
        const hn::Half<D> dh;
        const hn::Repartition<std::uint16_t, D> d16;
        auto* const out16 = reinterpret_cast<std::uint16_t*>(out);
        const auto pair = [&](std::size_t j, auto half) {
            return hn::Or(hn::PromoteTo(d16, half(dh, planes[j])),
                          hn::ShiftLeft<8>(hn::PromoteTo(d16, half(dh, planes[j + 1]))));
        };
        const auto lower = [](hn::Half<D> h, hn::Vec<D> v) { return hn::LowerHalf(h, v); };
        const auto upper = [](hn::Half<D> h, hn::Vec<D> v) { return hn::UpperHalf(h, v); };
        hn::StoreInterleaved4(pair(0, lower), pair(2, lower), pair(4, lower), pair(6, lower), d16, out16);
        hn::StoreInterleaved4(pair(0, upper), pair(2, upper), pair(4, upper), pair(6, upper), d16,
                              out16 + 4 * hn::Lanes(d16));
    }
}

// 16 entries of kBytes bytes as kBytes planes of 16: one shuffle per plane.
template <std::size_t kBytes>
struct StorePlanes2by2 {
    const ColumnRun run;  // a copy: stores through the output cannot change it
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const hn::Vec<D> index = index2by2(d, run.column + r, run.rows);
        const auto* const planes = static_cast<const std::uint8_t*>(run.table);
        hn::Vec<D> bytes[kBytes];
        for (std::size_t j = 0; j < kBytes; ++j) bytes[j] = lookupBlocks(d, planes + 16 * j, index);
        storeEntries<kBytes>(d, bytes, static_cast<std::uint8_t*>(run.out) + r * kBytes);
    }
};

// 512 entries of kBytes bytes as kBytes planes of 512, all picked by one key.
template <std::size_t kBytes>
struct StorePlanes3by3 {
    const ColumnRun run;  // a copy: stores through the output cannot change it
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const Key512<D, kOrsInsteadOfBlends<kBytes>> key =
            key512<kOrsInsteadOfBlends<kBytes>>(d, run.column + r, run.rows);
        const auto* const planes = static_cast<const std::uint8_t*>(run.table);
        hn::Vec<D> bytes[kBytes];
        for (std::size_t j = 0; j < kBytes; ++j) bytes[j] = lookup512(d, planes + 512 * j, key);
        storeEntries<kBytes>(d, bytes, static_cast<std::uint8_t*>(run.out) + r * kBytes);
    }
};

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_BYTE_PLANES_INL_HPP_
