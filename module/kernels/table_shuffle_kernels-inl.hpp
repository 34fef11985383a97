// Per-target kernels that look tables up with byte shuffles: logical 3-by-3 bits, one-byte entries.
// Included once per target by column_kernels.cpp, hence the toggling guard.
#if defined(NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_) == defined(HWY_TARGET_TOGGLE)
#ifdef NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#undef NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#else
#define NBRMAPC_KERNELS_TABLE_SHUFFLE_KERNELS_INL_HPP_
#endif

#include <cstdint>
#include <cstring>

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

// A logical 3-by-3 lookup of one vector of rows, as 0 or 1. The index is
// left + 8 * centre + 64 * right (each a column's 3-bit code), so the table byte
// is centre + 8 * right and the bit within it is left. With byte permutes the
// byte is one permute of the 64-byte table; otherwise its low four bits
// (centre, and above right) pick it within a 16-byte block, and the
// below-right and right pixels pick one of the four blocks.
template <class D>
HWY_INLINE hn::Vec<D> logicalEntries(D d, const ColumnRun& run, std::uint64_t r) {
    const std::uint8_t* const centre = run.column + r;
    const std::uint8_t* const right = centre + run.rows;
    const auto* const table = static_cast<const std::uint8_t*>(run.table);
    hn::Vec<D> byte;
#if HWY_TARGET == HWY_AVX3_DL
    if constexpr (kHasBytePermutes<D>) {
        byte = permute64(table, addColumnCode(d, columnCode(d, centre, 1), right, 8));
    } else
#endif
    {
        const hn::Vec<D> byteInBlock = addWeightWhereSet(d, columnCode(d, centre, 1), right - 1, 8);
        byte = lookupBlocks(d, table, byteInBlock, clearAt(d, right + 1), clearAt(d, right));
    }
    const hn::Vec<D> bit =
        hn::TableLookupBytes(hn::LoadDup128(d, kBitOfCode), columnCode(d, centre - run.rows, 1));
    // The bit, if set, is at least 1: clamping to 1 gives the 0 or 1 to store.
    return hn::Min(hn::And(byte, bit), hn::Set(d, 1));
}

struct StoreLogical {
    const ColumnRun run;  // a copy: stores through the output cannot change it
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        hn::StoreU(logicalEntries(d, run, r), d, static_cast<std::uint8_t*>(run.out) + r);
    }
};

// Where the centre pixel is clear the element keeps what it holds. Targets
// with a byte-masked store look every vector up and write only the elements
// whose centre is set: the output is never read, and no branch on the pixels
// can be mispredicted at a blob's edge. Elsewhere a vector whose centres are
// all clear is neither looked up nor touched, one whose centres are all set is
// stored as it is, and a mixed one stores the element's own value back where
// the centre is clear (a stored-back value is the one it held, so the
// overlapping last vector may store it again).
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
constexpr bool kHasMaskedByteStore = true;
#else
constexpr bool kHasMaskedByteStore = false;
#endif

struct StoreLogicalWhereCentreOn {
    const ColumnRun run;  // a copy: stores through the output cannot change it
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r) const {
        const hn::Mask<D> centreClear = clearAt(d, run.column + r);
        std::uint8_t* const out = static_cast<std::uint8_t*>(run.out) + r;
        if constexpr (kHasMaskedByteStore) {
            hn::BlendedStore(logicalEntries(d, run, r), hn::Not(centreClear), d, out);
        } else {
            if (hn::AllTrue(d, centreClear)) return;
            const hn::Vec<D> entries = logicalEntries(d, run, r);
            if (hn::AllFalse(d, centreClear)) {
                hn::StoreU(entries, d, out);
            } else {
                hn::StoreU(hn::IfThenElse(centreClear, hn::LoadU(d, out), entries), d, out);
            }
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

void Logical3by3(const ColumnRun& run) { withOwnTable<StoreLogical, 64>(run); }
void Logical3by3KeepCentreOff(const ColumnRun& run) { withOwnTable<StoreLogicalWhereCentreOn, 64>(run); }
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
