// Per-target kernels that look tables up with byte shuffles: logical 3-by-3 bits over column codes, one-byte
// entries, and the entry points of the byte-plane kernels.
// Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#undef NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#else
#define NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#endif

#include <cstdint>
#include <cstring>

#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include "kernels/byte_planes-inl.hpp"
#include "kernels/column_kernels.hpp"
#include "kernels/neighbour_bits-inl.hpp"

// One-lane vectors cannot hold a 16-byte table; that target has no kernels.
#if HWY_TARGET != HWY_SCALAR
HWY_BEFORE_NAMESPACE();
namespace raskit::nbrmapc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 1 << code for codes 0 to 7: the bit of a table byte that the left column picks.
alignas(16) constexpr std::uint8_t kBitOfCode[16] = {1, 2, 4, 8, 16, 32, 64, 128};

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

// A logical 3-by-3 lookup of one vector of rows, as 0 or 1. The index is
// left + 8 * centre + 64 * right, so the table byte is centre + 8 * right and
// the bit within it is left. With byte permutes the byte is one permute of the
// 64-byte table; otherwise its low four bits (centre, and above right) pick it
// within a 16-byte block, and the right and below-right pixels one of the
// four blocks.
template <class D>
HWY_INLINE hn::Vec<D> logicalEntries(D d, const std::uint8_t* table, const Codes<D>& codes) {
    hn::Vec<D> byte;
#if HWY_TARGET == HWY_AVX3_DL
    if constexpr (kHasBytePermutes<D>) {
        byte = permute64(table, hn::Or(codes.centre, hn::ShiftLeft<3>(codes.right)));
    } else
#endif
    {
        const hn::Vec<D> byteInBlock =
            hn::Or(codes.centre, hn::ShiftLeft<3>(hn::And(codes.right, hn::Set(d, 1))));
        byte = lookupBlocks(d, table, byteInBlock, bitClear(d, codes.right, 4), bitClear(d, codes.right, 2));
    }
    const hn::Vec<D> bit = hn::TableLookupBytes(hn::LoadDup128(d, kBitOfCode), codes.left);
    // The bit, if set, is at least 1: clamping to 1 gives the 0 or 1 to store.
    return hn::Min(hn::And(byte, bit), hn::Set(d, 1));
}

// Row tiles of the column codes: a tile's codes of three columns (24 KiB) stay
// in the first-level cache while the outputs that read them are formed, and
// each column is still read in runs long enough for the prefetchers (runs of
// 512 rows measured a third slower than one pass over 8192).
constexpr std::uint64_t kTileRows = 4096;

// Walks a run of columns tile by tile: in each tile every column's codes are
// formed once, into a ring of three buffers, and store(d, r, codes, column)
// writes output row r of the column whose codes are the middle ones.
template <class Store>
void overColumnCodes(const ColumnsRun& run, const Store& store) {
    const ColumnRun& first = run.first;
    HWY_ALIGN std::uint8_t buffers[3][2 * kTileRows];
    auto* const out = static_cast<std::uint8_t*>(first.out);
    for (std::uint64_t t0 = first.begin; t0 != first.end;) {
        // The last tile takes what is left, so that none is shorter than a vector.
        const std::uint64_t t1 = first.end - t0 < 2 * kTileRows ? first.end : t0 + kTileRows;
        // While a column's codes are formed, the same rows of the next column
        // are fetched: each column's rows of a tile are a run of their own, and
        // at every run's start the hardware prefetcher has yet to find it
        // (on AVX2, one thread: 5 to 15 % faster at 8192 and 16384 rows).
        const std::uint64_t rows = first.rows;
        const auto formCodes = [t0, t1, rows](const std::uint8_t* column, std::uint8_t* codes) {
            forEachVector(t0, t1, [=](auto d, std::uint64_t r) {
                hwy::Prefetch(column + rows + r + 256);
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
            std::uint8_t* const column = out + k * first.rows;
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

struct StoreLogical {
    const std::uint8_t* table;
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r, const Codes<D>& codes, std::uint8_t* column) const {
        hn::StoreU(logicalEntries(d, table, codes), d, column + r);
    }
};

// Where the centre pixel is clear the element keeps what it holds. Every
// vector is looked up, with no branch on the pixels to be mispredicted at a
// blob's edge. Targets with a byte-masked store write only the elements whose
// centre is set, and the output is never read; elsewhere each vector stores
// the elements' own values back where the centre is clear (a stored-back
// value is the one it held, so the overlapping last vector may store it
// again). Skipping vectors whose centres were all clear, and storing those
// whose centres were all set as they are, measured 5 to 12 % slower on AVX2 at
// 8192 rows, on random and blob images alike.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
constexpr bool kHasMaskedByteStore = true;
#else
constexpr bool kHasMaskedByteStore = false;
#endif

struct StoreLogicalWhereCentreOn {
    const std::uint8_t* table;
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r, const Codes<D>& codes, std::uint8_t* column) const {
        const hn::Mask<D> centreClear = bitClear(d, codes.centre, 2);
        std::uint8_t* const out = column + r;
        if constexpr (kHasMaskedByteStore) {
            hn::BlendedStore(logicalEntries(d, table, codes), hn::Not(centreClear), d, out);
        } else {
            const hn::Vec<D> entries = logicalEntries(d, table, codes);
            hn::StoreU(hn::IfThenElse(centreClear, hn::LoadU(d, out), entries), d, out);
        }
    }
};

// 16 one-byte entries: the 2-by-2 index (the pixel, below, right, below right
// as bits 0 to 3) is below 16, so one shuffle looks the whole vector up.
struct StoreByteEntries2by2 {
    const ColumnRun run;  // a copy: stores through the output cannot change it
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const hn::Vec<D> index = index2by2(d, run.column + r, run.rows);
        hn::StoreU(lookupBlocks(d, static_cast<const std::uint8_t*>(run.table), index), d,
                   static_cast<std::uint8_t*>(run.out) + r);
    }
};

// Runs Store over the run with the kernel's own copy of a small table: no
// store through the output can reach the copy, so its blocks stay in
// registers for the whole run.
template <class Store, std::size_t kTableBytes>
void withOwnTable(const ColumnRun& run) {
    alignas(64) std::uint8_t table[kTableBytes];
    std::memcpy(table, run.table, kTableBytes);
    forEachVector(run, Store{{run.column, run.rows, run.begin, run.end, table, run.entries, run.out}});
}

// The 64-byte table is the kernel's own copy: no store through the output can
// reach it, so it stays in registers for the whole run.
template <class Store>
void logicalOverColumnCodes(const ColumnsRun& run) {
    alignas(64) std::uint8_t table[64];
    std::memcpy(table, run.first.table, sizeof table);
    overColumnCodes(run, Store{table});
}

void Logical3by3(const ColumnsRun& run) { logicalOverColumnCodes<StoreLogical>(run); }
void Logical3by3KeepCentreOff(const ColumnsRun& run) {
    logicalOverColumnCodes<StoreLogicalWhereCentreOn>(run);
}
void ByteEntries2by2(const ColumnRun& run) { withOwnTable<StoreByteEntries2by2, 16>(run); }
// Entries wider than a byte come as byte planes, one shuffle each.
template <std::size_t kBytes>
void PlaneEntries2by2(const ColumnRun& run) {
    withOwnTable<StorePlanes2by2<kBytes>, 16 * kBytes>(run);
}
// 512 one-byte entries are one plane. Its 32 blocks would not fit in
// registers, so the table is read where it is.
template <std::size_t kBytes>
void PlaneEntries3by3(const ColumnRun& run) {
    forEachVector(run, StorePlanes3by3<kBytes>{run});
}

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();
#endif  // HWY_TARGET != HWY_SCALAR

#endif  // NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
