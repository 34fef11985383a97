// One pass over a packed plane, bit by bit through the table.
#include <cstdint>

#include "program/compiled_program.hpp"

namespace nbrmapc::passes {
namespace {

// The plane as the table sees it: every word outside it, and every padding bit, reads as the outside.
class PlaneReader {
public:
    // With 70 rows this gives two row words and a last-word mask of 0x3F, six bits. A multiple of
    // 64 is a case apart because the shift formula would yield an empty mask and drop 64 real
    // rows.
    PlaneReader(const ConstPackedPlane& in, bool outsideSet)
        : in_(in),
          fill_(outsideSet ? ~std::uint64_t{0} : 0),
          rowWords_((in.rows + 63) / 64),
          lastValid_(in.rows % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << in.rows % 64) - 1) {}

    std::uint64_t word(std::ptrdiff_t column, std::ptrdiff_t w) const {
        // Signed comparison lets callers pass column -1 or word -1 and get the outside.
        if (column < 0 || column >= static_cast<std::ptrdiff_t>(in_.columns)) return fill_;
        if (w < 0 || w >= static_cast<std::ptrdiff_t>(rowWords_)) return fill_;
        const std::uint64_t bits = in_.words[column * in_.wordsPerColumn + w];
        if (w + 1 < static_cast<std::ptrdiff_t>(rowWords_)) return bits;
        return (bits & lastValid_) | (fill_ & ~lastValid_);
    }
    // Row r of the result is row r - 1 of the column.
    std::uint64_t above(std::ptrdiff_t column, std::ptrdiff_t w) const {
        // The top bit of the word before enters at bit 0; for w = 0 that word is the fill, so row
        // 0 sees the outside above it.
        return word(column, w) << 1 | word(column, w - 1) >> 63;
    }
    // Row r of the result is row r + 1 of the column.
    std::uint64_t below(std::ptrdiff_t column, std::ptrdiff_t w) const {
        return word(column, w) >> 1 | word(column, w + 1) << 63;
    }
    std::size_t rowWords() const { return rowWords_; }
    std::uint64_t lastValid() const { return lastValid_; }

private:
    ConstPackedPlane in_;
    std::uint64_t fill_;
    std::size_t rowWords_;
    std::uint64_t lastValid_;
};

}  // namespace

// The planes must not overlap: column c still reads column c - 1 of the input after that column's
// output has been written.
void runPackedPass(const TableProgram& program, const ConstPackedPlane& in, const PackedPlane& out,
                   bool outsideSet) {
    const TableProgram::Compiled& table = program.compiled();
    const PlaneReader reader(in, outsideSet);
    for (std::ptrdiff_t c = 0; c < static_cast<std::ptrdiff_t>(in.columns); ++c) {
        std::uint64_t* column = out.words + c * out.wordsPerColumn;
        for (std::ptrdiff_t w = 0; w < static_cast<std::ptrdiff_t>(out.wordsPerColumn); ++w) {
            std::uint64_t neighbours[9];
            // 512 entries mean nine inputs, a 3-by-3 window numbered down each column from the
            // left, so the pixel itself is input 4.
            if (table.entryCount == 512) {
                for (int dc = -1; dc <= 1; ++dc) {
                    neighbours[3 * (dc + 1)] = reader.above(c + dc, w);
                    neighbours[3 * (dc + 1) + 1] = reader.word(c + dc, w);
                    neighbours[3 * (dc + 1) + 2] = reader.below(c + dc, w);
                }
            } else {
                // Otherwise the window is 2 by 2 with the pixel at its top left, and nothing above
                // or to the left is read.
                neighbours[0] = reader.word(c, w);
                neighbours[1] = reader.below(c, w);
                neighbours[2] = reader.word(c + 1, w);
                neighbours[3] = reader.below(c + 1, w);
            }
            const int inputs = table.entryCount == 512 ? 9 : 4;
            std::uint64_t result = 0;
            for (int b = 0; b < 64; ++b) {
                unsigned index = 0;
                // Bit b of each neighbour word belongs to row b's window; if only the centre is
                // set, the index is 1 << 4 = 16.
                for (int k = 0; k < inputs; ++k) index |= (neighbours[k] >> b & 1) << k;
                result |= std::uint64_t{table.entries[index]} << b;
            }
            // Padding bits went through the table like rows, so their results are cleared here.
            if (w + 1 == static_cast<std::ptrdiff_t>(reader.rowWords())) result &= reader.lastValid();
            // Words past the last row word are written as zero, whatever the table gave for them.
            column[w] = static_cast<std::size_t>(w) < reader.rowWords() ? result : 0;
        }
    }
}

}  // namespace nbrmapc::passes
