// Per-target walk of a run of columns by their 3-bit column codes, each formed once for the three outputs
// that read it. Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_COLUMN_CODES_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_COLUMN_CODES_INL_HPP_
#undef NBRMAPC_KERNELS_COLUMN_CODES_INL_HPP_
#else
#define NBRMAPC_KERNELS_COLUMN_CODES_INL_HPP_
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

// The codes of one vector of rows of the three columns of a neighbourhood:
// each a column's 3-bit code (above, the row, below as bits 0 to 2).
template <class D>
struct Codes {
    hn::Vec<D> left;
    hn::Vec<D> centre;
    hn::Vec<D> right;
};

// Where the bit `bit` of a code is clear.
template <class D>
HWY_INLINE hn::Mask<D> bitClear(D d, hn::Vec<D> code, std::uint8_t bit) {
    return hn::Eq(hn::And(code, hn::Set(d, bit)), hn::Zero(d));
}

// Row tiles of the column codes: a tile's codes of three columns (24 KiB) stay
// in the first-level cache while the outputs that read them are formed, and
// each column is still read in runs long enough for the prefetchers (runs of
// 512 rows measured a third slower than one pass over 8192).
constexpr std::uint64_t kTileRows = 4096;

// Walks a run of columns tile by tile: in each tile every column's codes are
// formed once, into a ring of three buffers, and store(d, r, codes, column)
// writes output row r of the column whose codes are the middle ones, its
// elements kOutBytes wide.
template <std::size_t kOutBytes, class Store>
void overColumnCodes(const ColumnsRun& run, const Store& store) {
    const ColumnRun& first = run.first;
    HWY_ALIGN std::uint8_t buffers[3][2 * kTileRows];
    auto* const out = static_cast<std::uint8_t*>(first.out);
    for (std::uint64_t t0 = first.begin; t0 != first.end;) {
        // The last tile takes what is left, so that none is shorter than a vector.
        const std::uint64_t t1 = first.end - t0 < 2 * kTileRows ? first.end : t0 + kTileRows;
        const auto formCodes = [t0, t1](const std::uint8_t* column, std::uint8_t* codes) {
            forEachVector(t0, t1, [=](auto d, std::uint64_t r) {
                hn::StoreU(columnCode(d, column + r, 1), d, codes + (r - t0));
            });
        };
        std::uint8_t* left = buffers[0];
        std::uint8_t* centre = buffers[1];
        std::uint8_t* right = buffers[2];
        formCodes(first.column - first.rows, left);
        formCodes(first.column, centre);
        for (std::uint64_t k = 0; k != run.columns; ++k) {
            formCodes(first.column + (k + 1) * first.rows, right);
            std::uint8_t* const column = out + k * first.rows * kOutBytes;
            forEachVector(t0, t1, [=, &store](auto d, std::uint64_t r) {
                const std::uint64_t i = r - t0;
                const Codes<decltype(d)> codes{hn::LoadU(d, left + i), hn::LoadU(d, centre + i),
                                               hn::LoadU(d, right + i)};
                store(d, r, codes, column);
            });
            std::uint8_t* const oldest = left;
            left = centre;
            centre = right;
            right = oldest;
        }
        t0 = t1;
    }
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_COLUMN_CODES_INL_HPP_
