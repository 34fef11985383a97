// One pass of a logical table over a plane of packed bits: the compiled table and the kernel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace nbrmapc::passes {

// A column-major plane of one bit per pixel. Column c is `wordsPerColumn` 64-bit words starting
// at `words + c * wordsPerColumn`; bit b (least significant first) of its word w is row 64 w + b.
// Bits from row `rows` to the end of a column's last word are padding.
struct PackedPlane {
    std::uint64_t* words;
    std::size_t rows;
    std::size_t columns;
    std::size_t wordsPerColumn;
};

struct ConstPackedPlane {
    const std::uint64_t* words;
    std::size_t rows;
    std::size_t columns;
    std::size_t wordsPerColumn;
};

// A logical table of 16 (2-by-2) or 512 (3-by-3) entries, compiled once into a straight-line
// program of bitwise operations on whole words. Immutable after compilation, so any number of
// threads run it at once.
class TableProgram {
public:
    // entries[i] is the table's entry for neighbourhood index i; count is 16 or 512.
    static TableProgram compile(const bool* entries, std::size_t count);

    std::size_t entryCount() const;      // 16 or 512
    std::size_t operationCount() const;  // the program's length, for reports and choices

    TableProgram(TableProgram&&) noexcept;
    TableProgram& operator=(TableProgram&&) noexcept;
    ~TableProgram();

    struct Compiled;  // the program itself; defined by the implementation
    const Compiled& compiled() const { return *compiled_; }

private:
    explicit TableProgram(std::unique_ptr<Compiled> compiled);
    std::unique_ptr<Compiled> compiled_;
};

// out = one pass of the program over in, both rows x columns planes of the same wordsPerColumn,
// in distinct memory. The plane is the whole world: every position outside it (above row 0,
// below row rows - 1, left of column 0, right of the last column) reads as `outsideSet`, exactly
// as the plug-in reads the outside of its image as clear. Output padding bits are written clear.
// The neighbourhood index is the plug-in's: 3-by-3 bit k is the k-th position counted down each
// column and the columns left to right (bit 4 the centre); 2-by-2 bits 0..3 are the pixel,
// below, right, below right.
void runPackedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                   bool outsideSet);

}  // namespace nbrmapc::passes
