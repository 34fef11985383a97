// Packing a byte image of any layout into rows of bits, in parallel over bands of rows.
#include "regions/packed_rows.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "engine/bit_packing.hpp"
#include "regions/bit_transpose.hpp"

namespace nbrmapc::passes::regions {
namespace {

constexpr std::size_t kBandRows = 64;  // one transposed block tall

// Rounds up, so 64 bits take one word, 65 take two and 0 take none. packRows also counts its bands
// with it, which works because a band is 64 rows tall.
std::size_t wordsFor(std::size_t bits) { return (bits + 63) / 64; }

// The indices become signed before the multiplication, so a stride may be negative, as in a
// flipped view.
const std::uint8_t* pixel(const ByteImage& image, std::size_t r, std::size_t c) {
    return image.data + static_cast<std::ptrdiff_t>(r) * image.rowStride +
           static_cast<std::ptrdiff_t>(c) * image.columnStride;
}

// Rows whose pixels are one byte apart: each row is one run of the packing kernel.
void packContiguousRows(const ByteImage& image, PackedRows& bits, std::size_t r0, std::size_t r1) {
    const BitPackingKernels& kernels = bitPackingKernels();
    for (std::size_t r = r0; r < r1; ++r) kernels.pack(pixel(image, r, 0), image.columns, bits.row(r));
}

// Columns whose pixels are one byte apart: each column's piece of the band packs into one word,
// and 64 such words side by side are the transpose of the band's 64 row words there.
void packContiguousColumns(const ByteImage& image, PackedRows& bits, std::size_t r0, std::size_t r1) {
    const BitPackingKernels& kernels = bitPackingKernels();
    std::uint64_t block[64];
    for (std::size_t w = 0; w < bits.wordsPerRow(); ++w) {
        // The last word may cover fewer than 64 columns: with 70 columns, w = 1 gives c0 = 64 and
        // width = 6.
        const std::size_t c0 = 64 * w, width = std::min<std::size_t>(64, image.columns - c0);
        for (std::size_t j = 0; j < width; ++j) kernels.pack(pixel(image, r0, c0 + j), r1 - r0, block + j);
        // Words for columns past the image are zeroed, so that after the transpose the bits past
        // the last column are clear in each row's last word. With width 6 these are bits 6 to 63.
        for (std::size_t j = width; j < 64; ++j) block[j] = 0;
        // Before this step word j stands for column c0 + j with one bit per row; afterwards word i
        // stands for row r0 + i with one bit per column.
        transpose64(block);
        for (std::size_t r = r0; r < r1; ++r) bits.row(r)[w] = block[r - r0];
    }
}

void packAnyLayout(const ByteImage& image, PackedRows& bits, std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r < r1; ++r) {
        std::uint64_t* row = bits.row(r);
        // The loop below only ORs bits in, and the words come from scratch memory, so they must be
        // zeroed first. This also leaves the bits past the last column clear.
        for (std::size_t w = 0; w < bits.wordsPerRow(); ++w) row[w] = 0;
        for (std::size_t c = 0; c < image.columns; ++c) {
            // A nonzero byte of whatever value counts as set. Column 70 lands in word 1, bit 6.
            row[c / 64] |= static_cast<std::uint64_t>(*pixel(image, r, c) != 0) << (c % 64);
        }
    }
}

void invertRows(PackedRows& bits, std::size_t r0, std::size_t r1) {
    // Needs at least one word per row, or the subtraction wraps around; packRows returns early for
    // an image without columns.
    const std::size_t last = bits.wordsPerRow() - 1;
    for (std::size_t r = r0; r < r1; ++r) {
        std::uint64_t* row = bits.row(r);
        for (std::size_t w = 0; w <= last; ++w) row[w] = ~row[w];
        // The complement also set the unused bits of the last word. Left set, they would look to
        // RunForest like a run beyond the last column.
        row[last] &= bits.lastWordMask();
    }
}

}  // namespace

// words_ is sized from wordsPerRow_, which the class declares before it and which is therefore
// initialised first. Keep that order of members.
PackedRows::PackedRows(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), wordsPerRow_(wordsFor(columns)), words_(rows * wordsPerRow_) {}

std::uint64_t PackedRows::lastWordMask() const {
    const std::size_t tail = columns_ % 64;
    // With 70 columns the tail is 6 and the mask has its low 6 bits set. A tail of 0 means a full
    // last word, for which the shift formula would wrongly give an empty mask.
    return tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << tail) - 1;
}

PackedRows packRows(const ByteImage& image, bool clearPixels) {
    PackedRows bits(image.rows, image.columns);
    if (image.rows == 0 || image.columns == 0) return bits;
    // A row of a single pixel never uses the column stride, so its value does not matter then. The
    // same goes for the row stride of a single row.
    const bool contiguousRows = image.columnStride == 1 || image.columns == 1;
    const bool contiguousColumns = image.rowStride == 1 || image.rows == 1;
    const std::size_t bands = wordsFor(image.rows);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, bands),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          const std::size_t r0 = range.begin() * kBandRows,
                                            r1 = std::min(image.rows, range.end() * kBandRows);
                          if (contiguousRows) {
                              packContiguousRows(image, bits, r0, r1);
                          } else if (contiguousColumns) {
                              packContiguousColumns(image, bits, r0, r1);
                          } else {
                              packAnyLayout(image, bits, r0, r1);
                          }
                          if (clearPixels) invertRows(bits, r0, r1);
                      });
    return bits;
}

// The length comes from `into` alone, so a smaller `from` would be read past its end. Rows lie
// back to back, which lets both images be walked as one flat array of words.
void orRows(PackedRows& into, const PackedRows& from) {
    const std::size_t words = into.rows() * into.wordsPerRow();
    if (words == 0) return;
    std::uint64_t* to = into.row(0);
    const std::uint64_t* source = from.row(0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, words, 1 << 14),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k < range.end(); ++k) to[k] |= source[k];
                      });
}

}  // namespace nbrmapc::passes::regions
