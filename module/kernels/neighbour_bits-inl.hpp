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

// `weight` where the pixel's byte is non-zero, 0 where it is clear.
template <class D>
HWY_INLINE hn::Vec<D> weightWhereSet(D d, const std::uint8_t* pixels, std::uint8_t weight) {
    return hn::IfThenZeroElse(hn::Eq(hn::LoadU(d, pixels), hn::Zero(d)), hn::Set(d, weight));
}

// The 3-bit code of a column around row r (above, the row itself, below), each
// bit scaled by `unit`: the column's share of a 3-by-3 index, which counts its
// positions down each column, so a whole column takes three consecutive bits.
template <class D>
HWY_INLINE hn::Vec<D> columnCode(D d, const std::uint8_t* atRow, std::uint8_t unit) {
    const hn::Vec<D> above = weightWhereSet(d, atRow - 1, unit);
    const hn::Vec<D> centre = weightWhereSet(d, atRow, static_cast<std::uint8_t>(2 * unit));
    const hn::Vec<D> below = weightWhereSet(d, atRow + 1, static_cast<std::uint8_t>(4 * unit));
    return hn::Or(hn::Or(above, centre), below);
}

// The 2-by-2 index of rows r.. of the column at `pixel`: the pixel, below,
// right and below right as bits 0 to 3; `rows` is the distance between columns.
template <class D>
HWY_INLINE hn::Vec<D> index2by2(D d, const std::uint8_t* pixel, std::uint64_t rows) {
    const std::uint8_t* const right = pixel + rows;
    return hn::Or(hn::Or(weightWhereSet(d, pixel, 1), weightWhereSet(d, pixel + 1, 2)),
                  hn::Or(weightWhereSet(d, right, 4), weightWhereSet(d, right + 1, 8)));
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
HWY_INLINE void forEachVector(const ColumnRun& run, const Kernel& kernel) {
    const hn::ScalableTag<std::uint8_t> d;
    if (run.end - run.begin >= hn::Lanes(d)) {
        coverRows(d, run.begin, run.end, kernel);
    } else {
        coverRows(hn::CappedTag<std::uint8_t, kMinVectorRows>(), run.begin, run.end, kernel);
    }
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_NEIGHBOUR_BITS_INL_HPP_
