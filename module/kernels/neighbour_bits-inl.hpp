// Per-target helpers of the vector kernels: pixels as index bits, and the walk down a column's rows.
// Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_
#undef NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_
#else
#define NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_
#endif

#include <cstdint>

#include <hwy/highway.h>

#include "kernels/column_kernels.hpp"

// One-lane vectors cannot hold a 16-byte table; that target has no kernels.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace raskit::nbrmapc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One vector holds consecutive rows of one column: lane i is row r + i.

// AVX-512 has mask registers: testing bytes is one instruction into a mask,
// and adds, selects and stores can go through one.
constexpr bool kHasMaskRegisters = HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL;

// acc + weight where the pixel's byte is non-zero, acc where it is clear. The
// weights of one index are distinct bits, so adding them is or-ing them. With
// AVX-512 that is one test into a mask and one masked add; elsewhere a compare,
// an and-not and an or.
template <class D>
HWY_INLINE hn::Vec<D> addWeightWhereSet(D d, hn::Vec<D> acc, const std::uint8_t* pixels,
                                        std::uint8_t weight) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (hn::MaxLanes(D()) == 64) {
        const __m512i bytes = _mm512_loadu_si512(pixels);
        return hn::Vec<D>{_mm512_mask_add_epi8(acc.raw, _mm512_test_epi8_mask(bytes, bytes), acc.raw,
                                               _mm512_set1_epi8(static_cast<char>(weight)))};
    } else if constexpr (hn::MaxLanes(D()) == 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
        return hn::Vec<D>{_mm_mask_add_epi8(acc.raw, _mm_test_epi8_mask(bytes, bytes), acc.raw,
                                            _mm_set1_epi8(static_cast<char>(weight)))};
    } else
#endif
    {
        return hn::Or(acc, hn::IfThenZeroElse(hn::Eq(hn::LoadU(d, pixels), hn::Zero(d)), hn::Set(d, weight)));
    }
}

// `weight` where the pixel's byte is non-zero, 0 where it is clear.
template <class D>
HWY_INLINE hn::Vec<D> weightWhereSet(D d, const std::uint8_t* pixels, std::uint8_t weight) {
    return addWeightWhereSet(d, hn::Zero(d), pixels, weight);
}

// acc plus the 3-bit code of a column around row r (above, the row itself,
// below), each bit scaled by `unit`: the column's share of a 3-by-3 index,
// which counts its positions down each column, so a whole column takes three
// consecutive bits.
template <class D>
HWY_INLINE hn::Vec<D> addColumnCode(D d, hn::Vec<D> acc, const std::uint8_t* atRow, std::uint8_t unit) {
    acc = addWeightWhereSet(d, acc, atRow - 1, unit);
    acc = addWeightWhereSet(d, acc, atRow, static_cast<std::uint8_t>(2 * unit));
    return addWeightWhereSet(d, acc, atRow + 1, static_cast<std::uint8_t>(4 * unit));
}

template <class D>
HWY_INLINE hn::Vec<D> columnCode(D d, const std::uint8_t* atRow, std::uint8_t unit) {
    return addColumnCode(d, hn::Zero(d), atRow, unit);
}

// The 3-bit code of a column around row r, unit 1. Off AVX-512 it is summed
// from each pixel clamped to 0 or 1, below + below + row, doubled, + above:
// seven operations, where compares, and-nots and ors take eight.
template <class D>
HWY_INLINE hn::Vec<D> columnCode(D d, const std::uint8_t* atRow) {
    if constexpr (kHasMaskRegisters) {
        return columnCode(d, atRow, 1);
    } else {
        const hn::Vec<D> one = hn::Set(d, 1);
        const hn::Vec<D> below = hn::Min(hn::LoadU(d, atRow + 1), one);
        const hn::Vec<D> code = hn::Add(hn::Add(below, below), hn::Min(hn::LoadU(d, atRow), one));
        return hn::Add(hn::Add(code, code), hn::Min(hn::LoadU(d, atRow - 1), one));
    }
}

// The 2-by-2 index of rows r.. of the column at `pixel`: the pixel, below,
// right and below right as bits 0 to 3; `rows` is the distance between columns.
template <class D>
HWY_INLINE hn::Vec<D> index2by2(D d, const std::uint8_t* pixel, std::uint64_t rows) {
    const std::uint8_t* const right = pixel + rows;
    hn::Vec<D> index = weightWhereSet(d, pixel, 1);
    index = addWeightWhereSet(d, index, pixel + 1, 2);
    index = addWeightWhereSet(d, index, right, 4);
    return addWeightWhereSet(d, index, right + 1, 8);
}

// Where the pixel is clear.
template <class D>
HWY_INLINE hn::Mask<D> clearAt(D d, const std::uint8_t* pixels) {
    return hn::Eq(hn::LoadU(d, pixels), hn::Zero(d));
}

// Calls kernel(d, r) for vectors that cover rows [begin, end) exactly: whole
// vectors, then one that ends at the last row and overlaps the one before. Each
// kernel stores what depends only on the image, so writing a row twice is harmless.
template <class D, class Kernel>
HWY_INLINE void coverRows(D d, std::uint64_t begin, std::uint64_t end, const Kernel& kernel) {
    const std::uint64_t lanes = hn::Lanes(d);
    std::uint64_t r = begin;
    for (; r + lanes <= end; r += lanes) kernel(d, r);
    if (r != end) kernel(d, end - lanes);
}

// The widest vectors that fit the run; a run shorter than them takes 16-byte
// vectors, which every target has.
template <class Kernel>
HWY_INLINE void forEachVector(std::uint64_t begin, std::uint64_t end, const Kernel& kernel) {
    const hn::ScalableTag<std::uint8_t> d;
    if (end - begin >= hn::Lanes(d)) {
        coverRows(d, begin, end, kernel);
    } else {
        coverRows(hn::CappedTag<std::uint8_t, kMinVectorRows>(), begin, end, kernel);
    }
}

template <class Kernel>
HWY_INLINE void forEachVector(const ColumnRun& run, const Kernel& kernel) {
    forEachVector(run.begin, run.end, kernel);
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_
