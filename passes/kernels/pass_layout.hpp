// How a packed pass walks its plane: blocks of columns and rows, the staged inputs, and the scratch slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"
#include "program/program.hpp"

namespace nbrmapc::passes {

// The words of rows [first, first + words) in every column, laid out `stride` words
// apart (a whole number of vectors), so that one run of the program covers several
// short columns at once.
struct RowBlock {
    std::size_t first;
    std::size_t words;
    std::size_t stride;
};

// Per thread, reused from call to call. Staged column j of a block is column
// (first column - 1 + j), at j * stride in each of the three arrays.
struct PassScratch {
    std::vector<std::uint64_t> storage;
    std::vector<std::uint64_t*> slots;
    std::uint64_t* centre;
    std::uint64_t* above;  // row r holds row r - 1 of the column, or the low bit of rows r - 1 + r + r + 1
    std::uint64_t* below;  // row r holds row r + 1, or the carry of that sum
    std::uint64_t* output;

    // Points the input slots at staged columns 0, 1 and 2 (for a 2-by-2 table, 1 and 2).
    void bindInputs(bool threeByThree, std::size_t stride, std::uint64_t* out, std::uint16_t outputSlot) {
        if (threeByThree) {
            for (std::size_t k = 0; k < 3; ++k) {
                slots[3 * k] = above + k * stride;
                slots[3 * k + 1] = centre + k * stride;
                slots[3 * k + 2] = below + k * stride;
            }
        } else {
            slots[0] = centre + stride;
            slots[1] = below + stride;
            slots[2] = centre + 2 * stride;
            slots[3] = below + 2 * stride;
        }
        slots[outputSlot] = out;
    }
};

class PassLayout {
public:
    PassLayout(const ConstPackedPlane& in, bool outsideSet, bool threeByThree, const Program& program,
               std::size_t lanes)
        : rowWords((in.rows + 63) / 64),
          // Long runs of each instruction, while every slot stays in the first-level cache.
          blockWords(program.temporaries <= 8    ? 256
                     : program.temporaries <= 24 ? 128
                                                 : 64),
          threeByThree(threeByThree),
          needAbove(threeByThree && (program.usedInputs & 0b001001001) != 0),
          needBelow((program.usedInputs & (threeByThree ? 0b100100100 : 0b1010)) != 0),
          sumsColumns(program.countsNeighbourhood),
          reducesColumns(program.reducesColumns),
          fill(outsideSet ? ~std::uint64_t{0} : 0),
          lastValid(in.rows % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << in.rows % 64) - 1),
          lanes_(lanes),
          in_(in) {}

    RowBlock rows(std::size_t first) const {
        const std::size_t words = std::min(blockWords, rowWords - first);
        return {first, words, (words + lanes_ - 1) / lanes_ * lanes_};
    }
    // How many columns one run covers.
    std::size_t columnsPerRun(const RowBlock& block) const {
        return std::max<std::size_t>(1, blockWords / block.stride);
    }

    // Word w of a column as the pass reads it: the outside above the first row and
    // below the last, padding bits included.
    std::uint64_t wordAt(const std::uint64_t* words, std::ptrdiff_t w) const {
        if (w < 0 || w >= static_cast<std::ptrdiff_t>(rowWords)) return fill;
        if (static_cast<std::size_t>(w) + 1 < rowWords) return words[w];
        return (words[w] & lastValid) | (fill & ~lastValid);
    }
    const std::uint64_t* columnWords(std::size_t column) const {
        return in_.words + column * in_.wordsPerColumn;
    }

    // Words [lo, hi) of the block, relative to its first, read a word on each side
    // that lies in the column and needs nothing filled in; the words before and after
    // them need wordAt. Between hi and the block's stride, nothing is read or needed.
    std::size_t plainFrom(const RowBlock& block) const { return block.first == 0 ? 1 : 0; }
    std::size_t plainTo(const RowBlock& block) const {
        // Word rowWords - 2 is the last that reads only plain words (its next word's first bit is a row).
        return std::min(block.words, rowWords - 1 - std::min(rowWords - 1, block.first));
    }

    // The output is written in place where a block's stride is the plane's.
    bool writesInPlace(const RowBlock& block, const PackedPlane& out) const {
        return block.stride == out.wordsPerColumn;
    }

    // Every column's padding: the bits after the last row, and any words after it.
    void clearPadding(const PackedPlane& out) const {
        for (std::size_t c = 0; c < out.columns; ++c) {
            std::uint64_t* column = out.words + c * out.wordsPerColumn;
            column[rowWords - 1] &= lastValid;
            std::fill(column + rowWords, column + out.wordsPerColumn, std::uint64_t{0});
        }
    }

    std::size_t scratchWords(const Program& program) const {
        return blockWords * (16 + program.temporaries) + 16;
    }

    const std::size_t rowWords;    // words that hold rows; any after them are padding
    const std::size_t blockWords;  // a whole number of the widest vectors
    const bool threeByThree;
    const bool needAbove;  // the program reads a row above the pixel
    const bool needBelow;
    // The staged rows above and below hold instead the sum of the column's three
    // pixels at each row: its low bit and its carry.
    const bool sumsColumns;
    // Or, where the program reduces columns, whether all three are set and whether any is.
    const bool reducesColumns;
    const std::uint64_t fill;       // a word of the outside
    const std::uint64_t lastValid;  // the row bits of a column's last word

private:
    std::size_t lanes_;
    ConstPackedPlane in_;
};

// This thread's scratch, laid out for the layout and program.
inline PassScratch& passScratch(const PassLayout& layout, const Program& program) {
    thread_local PassScratch scratch;
    const std::size_t b = layout.blockWords;
    scratch.storage.resize(std::max(scratch.storage.size(), layout.scratchWords(program)));
    scratch.slots.assign(program.slotCount(), nullptr);
    std::uint64_t* next = scratch.storage.data();
    auto take = [&](std::size_t words) {
        std::uint64_t* p = next;
        next += words;
        return p;
    };
    // A block's staged columns span at most blockWords + 2 strides, each at most blockWords.
    scratch.centre = take(3 * b);
    scratch.above = take(3 * b);
    scratch.below = take(3 * b);
    scratch.output = take(b);
    scratch.slots[Program::kZeroSlot] = take(b);
    scratch.slots[Program::kOnesSlot] = take(b);
    std::fill(scratch.slots[Program::kZeroSlot], scratch.slots[Program::kZeroSlot] + b, std::uint64_t{0});
    std::fill(scratch.slots[Program::kOnesSlot], scratch.slots[Program::kOnesSlot] + b, ~std::uint64_t{0});
    for (std::uint16_t k = 0; k < 4; ++k) scratch.slots[Program::kCountSlots + k] = take(b);
    for (std::uint16_t t = 0; t < program.temporaries; ++t)
        scratch.slots[Program::kFirstTemporary + t] = take(b);
    return scratch;
}

}  // namespace nbrmapc::passes
