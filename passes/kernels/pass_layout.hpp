// How a packed pass walks its plane: word batches, the staged edges of each column, and the scratch slots.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"
#include "program/program.hpp"

namespace nbrmapc::passes {

// One batch of words down every column: [first, first + words), computed as
// vectorWords, a whole number of vectors.
struct BatchExtent {
    std::size_t first;
    std::size_t words;
    std::size_t vectorWords;
    bool last;  // holds the column's last row
};

// One column of the batch as the program reads it: the words themselves and the
// column shifted down and up by a row. `centre` is readable from index -1 to vectorWords.
struct ColumnWindow {
    const std::uint64_t* centre;
    std::uint64_t* above;  // null where the program reads no row above
    std::uint64_t* below;  // or below
    std::uint64_t* stage;  // vectorWords + 2 words: the column's words with its edges filled in
    std::uint64_t* aboveWords;
    std::uint64_t* belowWords;
};

class PassLayout;

// Per thread, reused from call to call: the program's slots and the column ring.
struct PassScratch {
    std::vector<std::uint64_t> storage;
    std::vector<std::uint64_t*> slots;
    ColumnWindow ring[3];
    std::uint64_t* fill;        // a batch of words of the outside
    std::uint64_t* lastOutput;  // the last batch, before its padding bits are cleared
    bool threeByThree;

    // Points the input slots at columns c - 1, c and c + 1 of the ring, and the output slot at `output`.
    void bindInputs(std::size_t c, std::uint64_t* output, std::uint16_t outputSlot) {
        const ColumnWindow& left = ring[c % 3];
        const ColumnWindow& middle = ring[(c + 1) % 3];
        const ColumnWindow& right = ring[(c + 2) % 3];
        auto in = [](const std::uint64_t* p) {
            return const_cast<std::uint64_t*>(p);
        };  // inputs are only read
        if (threeByThree) {
            const ColumnWindow* columns[3] = {&left, &middle, &right};
            for (int k = 0; k < 3; ++k) {
                slots[3 * k] = in(columns[k]->above);
                slots[3 * k + 1] = in(columns[k]->centre);
                slots[3 * k + 2] = in(columns[k]->below);
            }
        } else {
            slots[0] = in(middle.centre);
            slots[1] = in(middle.below);
            slots[2] = in(right.centre);
            slots[3] = in(right.below);
        }
        slots[outputSlot] = output;
    }
};

class PassLayout {
public:
    PassLayout(const ConstPackedPlane& in, bool outsideSet, bool threeByThree, const Program& program,
               std::size_t lanes)
        : in_(in),
          rowWords((in.rows + 63) / 64),
          batchWords(program.temporaries <= 40 ? 64 : 32),
          lanes_(lanes),
          fill_(outsideSet ? ~std::uint64_t{0} : 0),
          lastValid_(in.rows % 64 == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << in.rows % 64) - 1),
          threeByThree_(threeByThree),
          needAbove_(threeByThree && (program.usedInputs & 0b001001001) != 0),
          needBelow_((program.usedInputs & (threeByThree ? 0b100100100 : 0b1010)) != 0) {}

    BatchExtent batch(std::size_t first) const {
        const std::size_t words = std::min(batchWords, rowWords - first);
        return {first, words, (words + lanes_ - 1) / lanes_ * lanes_, first + words == rowWords};
    }

    // Makes the window of `column` (-1 and `columns` are outside) for the batch;
    // true when its rows are still to be shifted.
    bool stageColumn(ColumnWindow& window, std::ptrdiff_t column, const BatchExtent& batch,
                     const PassScratch& scratch) const {
        if (column < 0 || column >= static_cast<std::ptrdiff_t>(in_.columns)) {
            window.centre = window.above = window.below = scratch.fill;
            return false;
        }
        const std::uint64_t* words = in_.words + static_cast<std::size_t>(column) * in_.wordsPerColumn;
        if (batch.first >= 1 && batch.first + batch.vectorWords + 2 <= rowWords) {
            // Every word read, one on each side included, is a whole word of the column.
            window.centre = words + batch.first;
        } else {
            stage(window.stage, words, batch);
            window.centre = window.stage + 1;
        }
        window.above = needAbove_ ? window.aboveWords : nullptr;
        window.below = needBelow_ ? window.belowWords : nullptr;
        return true;
    }

    // The last batch's words into the column, its padding bits cleared.
    void finishLastBatch(const std::uint64_t* result, std::uint64_t* column, const BatchExtent& batch) const {
        std::copy(result, result + batch.words, column + batch.first);
        column[rowWords - 1] &= lastValid_;
    }

    void clearPaddingWords(const PackedPlane& out) const {
        if (out.wordsPerColumn == rowWords) return;
        for (std::size_t c = 0; c < out.columns; ++c) {
            std::uint64_t* column = out.words + c * out.wordsPerColumn;
            std::fill(column + rowWords, column + out.wordsPerColumn, std::uint64_t{0});
        }
    }

    std::size_t scratchWords(const Program& program) const {
        return batchWords * (4 + 9 + program.temporaries) + 8;
    }
    bool threeByThree() const { return threeByThree_; }
    std::uint64_t fill() const { return fill_; }

    const std::size_t rowWords;    // words that hold rows; any after them are padding
    const std::size_t batchWords;  // a whole number of the widest vectors

private:
    // Words first - 1 .. first + vectorWords of the column, with the outside
    // above the first row and below the last, padding bits included.
    void stage(std::uint64_t* to, const std::uint64_t* words, const BatchExtent& batch) const {
        for (std::size_t i = 0; i < batch.vectorWords + 2; ++i) {
            const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(batch.first + i) - 1;
            if (w < 0 || w >= static_cast<std::ptrdiff_t>(rowWords)) {
                to[i] = fill_;
            } else if (static_cast<std::size_t>(w) + 1 == rowWords) {
                to[i] = (words[w] & lastValid_) | (fill_ & ~lastValid_);
            } else {
                to[i] = words[w];
            }
        }
    }

    ConstPackedPlane in_;
    std::size_t lanes_;
    std::uint64_t fill_;
    std::uint64_t lastValid_;
    bool threeByThree_;
    bool needAbove_;
    bool needBelow_;
};

// This thread's scratch, laid out for the layout and program: constants, the
// outside, the ring, the temporaries and the last batch's output.
inline PassScratch& passScratch(const PassLayout& layout, const Program& program) {
    thread_local PassScratch scratch;
    const std::size_t b = layout.batchWords;
    scratch.storage.resize(std::max(scratch.storage.size(), layout.scratchWords(program)));
    scratch.slots.assign(program.slotCount(), nullptr);
    std::uint64_t* next = scratch.storage.data();
    auto take = [&](std::size_t words) {
        std::uint64_t* p = next;
        next += words;
        return p;
    };
    scratch.slots[Program::kZeroSlot] = take(b);
    scratch.slots[Program::kOnesSlot] = take(b);
    std::fill(scratch.slots[Program::kZeroSlot], scratch.slots[Program::kZeroSlot] + b, std::uint64_t{0});
    std::fill(scratch.slots[Program::kOnesSlot], scratch.slots[Program::kOnesSlot] + b, ~std::uint64_t{0});
    scratch.fill = take(b);
    std::fill(scratch.fill, scratch.fill + b, layout.fill());
    for (ColumnWindow& window : scratch.ring) {
        window.stage = take(b + 2);
        window.aboveWords = take(b);
        window.belowWords = take(b);
    }
    for (std::uint16_t t = 0; t < program.temporaries; ++t)
        scratch.slots[Program::kFirstTemporary + t] = take(b);
    scratch.lastOutput = take(b);
    scratch.threeByThree = layout.threeByThree();
    return scratch;
}

}  // namespace nbrmapc::passes
