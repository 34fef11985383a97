// A binary image as packed bits row by row, read from bytes in any layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/scratch_memory.hpp"

namespace nbrmapc::passes::regions {

// Row r is wordsPerRow words at words + r * wordsPerRow; bit b (least significant first) of its
// word w is column 64 w + b. Bits from column `columns` to the end of a row are clear.
class PackedRows {
public:
    PackedRows(std::size_t rows, std::size_t columns);

    std::size_t rows() const { return rows_; }
    std::size_t columns() const { return columns_; }
    std::size_t wordsPerRow() const { return wordsPerRow_; }
    std::uint64_t* row(std::size_t r) { return words_.get() + r * wordsPerRow_; }
    const std::uint64_t* row(std::size_t r) const { return words_.get() + r * wordsPerRow_; }
    // The bits of a row's last word that are columns of the image.
    std::uint64_t lastWordMask() const;

private:
    std::size_t rows_, columns_, wordsPerRow_;
    ScratchArray<std::uint64_t> words_;  // every word written before it is read
};

// The image's set pixels, or with `clearPixels` its clear ones, as packed rows. Rows one byte
// apart in memory (a C-ordered image) are packed as they lie; columns one byte apart (Fortran
// order) are packed 64 rows at a time and the 64-by-64 blocks transposed; any other layout is read
// pixel by pixel.
PackedRows packRows(const ByteImage& image, bool clearPixels);

// into |= from, row by row; both of one size.
void orRows(PackedRows& into, const PackedRows& from);

}  // namespace nbrmapc::passes::regions
