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

// `high` where bit kBit of `key` is set, `low` where it is clear. With
// AVX-512 that is one bit test into a mask; elsewhere the byte blend reads
// only each byte's top bit, and one 16-bit shift puts bit kBit of both bytes
// of a lane there, where an and and a compare made a whole-byte mask.
template <int kBit, class D>
HWY_INLINE hn::Vec<D> selectByBit(D d, hn::Vec<D> key, hn::Vec<D> low, hn::Vec<D> high) {
    if constexpr (kHasMaskRegisters) {
        return hn::IfThenElse(hn::TestBit(key, hn::Set(d, std::uint8_t{1} << kBit)), high, low);
    } else {
        const hn::RebindToSigned<D> di;
        const hn::Repartition<std::uint16_t, D> d16;
        hn::Vec<decltype(di)> top = hn::BitCast(di, hn::ShiftLeft<7 - kBit>(hn::BitCast(d16, key)));
#if HWY_TARGET == HWY_SSSE3
        // Without a byte blend the select is an and, and-not and or, which needs whole-byte masks.
        top = hn::BroadcastSignBit(top);
#endif
        return hn::BitCast(d, hn::IfNegativeThenElse(top, hn::BitCast(di, high), hn::BitCast(di, low)));
    }
}

// A logical 3-by-3 lookup of one vector of rows, as 0 or 1. The index is
// left + 8 * centre + 64 * right, so the table byte is centre + 8 * right and
// the bit within it is left. With byte permutes the byte is one permute of the
// 64-byte table; otherwise its low four bits pick it within a 16-byte block,
// and bits 4 and 5 (the right column's row and below) one of the four blocks.
// x86 byte shuffles read only the low four bits of an index below 128, so
// there the whole byte number goes to every shuffle.
template <class D>
HWY_INLINE hn::Vec<D> logicalEntries(D d, const std::uint8_t* table, const Codes<D>& codes) {
    // Codes are below 8: shifting 16-bit lanes by 3 moves no bit into the next byte.
    const hn::Repartition<std::uint16_t, D> d16;
    const hn::Vec<D> byteNumber =
        hn::Or(codes.centre, hn::BitCast(d, hn::ShiftLeft<3>(hn::BitCast(d16, codes.right))));
    hn::Vec<D> byte;
#if HWY_TARGET == HWY_AVX3_DL
    if constexpr (kHasBytePermutes<D>) {
        byte = permute64(table, byteNumber);
    } else
#endif
    {
#if HWY_TARGET == HWY_SSSE3 || HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || \
    HWY_TARGET == HWY_AVX3_DL
        const hn::Vec<D> inBlock = byteNumber;
#else
        // An emulated shuffle reads the whole index, and gives 0 from 16 up.
        const hn::Vec<D> inBlock = hn::And(byteNumber, hn::Set(d, 15));
#endif
        const auto block = [&](std::size_t b) { return lookupBlocks(d, table + 16 * b, inBlock); };
        byte = selectByBit<5>(d, byteNumber, selectByBit<4>(d, byteNumber, block(0), block(1)),
                              selectByBit<4>(d, byteNumber, block(2), block(3)));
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

// Walks a run of columns tile by tile. In each tile one pass down a column
// forms its codes, keeps them in a ring of three buffers, and with the codes
// of the two columns before it calls store(d, r, codes, column) for output
// row r of the column left of it; so every column's codes are formed once.
// A column outside the image has the codes of a clear one.
template <class Store>
void overColumnCodes(const ColumnsRun& run, const Store& store) {
    const ColumnRun& first = run.first;
    HWY_ALIGN std::uint8_t ring[3][2 * kTileRows];
    auto* const out = static_cast<std::uint8_t*>(first.out);
    const std::uint64_t rows = first.rows;
    for (std::uint64_t t0 = first.begin; t0 != first.end;) {
        // The last tile takes what is left, so that none is shorter than a vector.
        const std::uint64_t t1 = first.end - t0 < 2 * kTileRows ? first.end : t0 + kTileRows;
        forEachVector(t0, t1, [&](auto d, std::uint64_t r) {
            const hn::Vec<decltype(d)> outside = hn::Zero(d);
            hn::StoreU(run.leftOutside ? outside : columnCode(d, first.column - rows + r), d,
                       ring[0] + (r - t0));
            hn::StoreU(columnCode(d, first.column + r), d, ring[1] + (r - t0));
        });
        for (std::uint64_t k = 0; k != run.columns; ++k) {
            const std::uint8_t* const left = ring[k % 3];
            const std::uint8_t* const centre = ring[(k + 1) % 3];
            std::uint8_t* const right = ring[(k + 2) % 3];
            std::uint8_t* const column = out + k * rows;
            if (k + 1 == run.columns && run.rightOutside) {
                forEachVector(t0, t1, [=](auto d, std::uint64_t r) {
                    const std::uint64_t i = r - t0;
                    store(d, r,
                          Codes<decltype(d)>{hn::LoadU(d, left + i), hn::LoadU(d, centre + i), hn::Zero(d)},
                          column);
                });
                break;
            }
            const std::uint8_t* const pixels = first.column + (k + 1) * rows;
            forEachVector(t0, t1, [=](auto d, std::uint64_t r) {
                const std::uint64_t i = r - t0;
                // While a column's codes are formed, the same rows of the next column
                // are fetched: each column's rows of a tile are a run of their own, and
                // at every run's start the hardware prefetcher has yet to find it
                // (on AVX2, one thread: 5 to 15 % faster at 8192 and 16384 rows).
                hwy::Prefetch(pixels + rows + r + 256);
                const hn::Vec<decltype(d)> code = columnCode(d, pixels + r);
                hn::StoreU(code, d, right + i);
                store(d, r, Codes<decltype(d)>{hn::LoadU(d, left + i), hn::LoadU(d, centre + i), code},
                      column);
            });
        }
        t0 = t1;
    }
}

// Each holds its own copy of the 64-byte table, and each column's row loop
// its own copy of the store: no store through the output can reach that
// copy, so the table's four blocks stay in registers down the column.
struct StoreLogical {
    alignas(64) std::uint8_t table[64];
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r, const Codes<D>& codes, std::uint8_t* column) const {
        hn::StoreU(logicalEntries(d, table, codes), d, column + r);
    }
};

// Algo3by3Zero's store: where the centre pixel is clear the element keeps what
// it holds. Every vector is looked up, with no branch on the pixels to be
// mispredicted at a blob's edge. With mask registers (AVX-512) the store writes
// only the elements whose centre is set, and the output is never read;
// elsewhere each vector stores the elements' own values back where the centre
// is clear (a stored-back value is the one it held, so the overlapping last
// vector may store it again). Skipping vectors whose centres were all clear,
// and storing those whose centres were all set as they are, measured 5 to 12 %
// slower on AVX2 at 8192 rows, on random and blob images alike.
struct StoreLogicalZero {
    alignas(64) std::uint8_t table[64];
    template <class D>
    HWY_INLINE void operator()(D d, std::uint64_t r, const Codes<D>& codes, std::uint8_t* column) const {
        std::uint8_t* const out = column + r;
        if constexpr (kHasMaskRegisters) {
            const hn::Mask<D> centreOn = hn::TestBit(codes.centre, hn::Set(d, 2));
            hn::BlendedStore(logicalEntries(d, table, codes), centreOn, d, out);
        } else {
            // Bit 1 of the centre column's code is the pixel itself.
            hn::StoreU(selectByBit<1>(d, codes.centre, hn::LoadU(d, out), logicalEntries(d, table, codes)), d,
                       out);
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

template <class Store>
void logicalOverColumnCodes(const ColumnsRun& run) {
    Store store;
    std::memcpy(store.table, run.first.table, sizeof store.table);
    overColumnCodes(run, store);
}

void Logical3by3(const ColumnsRun& run) { logicalOverColumnCodes<StoreLogical>(run); }
void Logical3by3Zero(const ColumnsRun& run) { logicalOverColumnCodes<StoreLogicalZero>(run); }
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
