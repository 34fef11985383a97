// The vector kernels' interface: the interior rows of one column or of a run of columns, for the CPU the call
// runs on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raskit::nbrmapc {

// A run of rows of one image column whose neighbourhoods lie wholly inside the
// image. The kernel reads the columns beside it through `rows`, the distance
// between two columns, and writes output elements [begin, end) of the column.
struct ColumnRun {
    const std::uint8_t* column;  // the image column's element (0, c)
    std::uint64_t rows;          // M, the image's rows
    std::uint64_t begin;
    std::uint64_t end;    // end - begin >= kMinVectorRows
    const void* table;    // as the functor prepared it for the kernel
    const void* entries;  // the table as the host gave it
    void* out;            // the output column's element (0, c)
};

// Every target's vectors hold at least this many bytes; a shorter run goes pixel by pixel.
constexpr std::uint64_t kMinVectorRows = 16;

using ColumnKernel = void (*)(const ColumnRun&);

// The same rows of `columns` consecutive columns, the first of them as `first`
// describes it: column k's pixels start k * rows after first.column, its
// output elements k * rows after first.out. A kernel that walks them together
// forms each column's share of the neighbourhoods once, not once for every
// output column that reads it.
struct ColumnsRun {
    ColumnRun first;
    std::uint64_t columns;
    // Whether the column before the first, or after the last, lies outside
    // the image: its pixels are then read as clear and never touched, so the
    // image's edge columns take the kernel too.
    bool leftOutside;
    bool rightOutside;
};

using ColumnsKernel = void (*)(const ColumnsRun&);

// One target's kernels, all null on a target without vectors. The entries[k] kernels copy table entries of
// 2^k bytes, bit for bit, so one kernel serves every element type of that width. Tables of one-byte
// entries come as they are; wider ones as byte planes (byte j of entry i at j * entries + i), with the
// table as given in ColumnRun::entries.
struct ColumnKernels {
    // Logical 3-by-3: a 512-bit table (bit i of byte i / 8 is entry i) to 0 or 1.
    ColumnsKernel logical3by3;
    // The same for Algo3by3Zero: an element whose centre pixel is clear keeps what it holds.
    ColumnsKernel logical3by3Zero;
    ColumnKernel entries2by2[4];  // 16 entries
    ColumnKernel entries3by3[4];  // 512 entries
    std::size_t vectorBytes;      // of this target's widest vector, for tests
};

// The kernels of the best target this CPU runs, or of the one a host forced
// with hwy::SetSupportedTargetsForTest. Cheap enough to ask once per piece.
const ColumnKernels& columnKernels();

}  // namespace raskit::nbrmapc
