// A tile's trip: packed plane of core and halo, the fused rounds in cache, the core written back.
#include "engine/tile_trip.hpp"

#include <algorithm>
#include <cstring>

#include "engine/bit_packing.hpp"
#include "kernels/packed_pass_kernels.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t wordBits = 64;

std::size_t wordsFor(std::size_t bits) { return (bits + wordBits - 1) / wordBits; }

// The tile's plane: its core grown by the trip's reach, cut at the image's edge, so that the
// kernel's outside is the image's outside wherever the plane meets the edge. The top is moved
// up to a whole word, which keeps the core word-aligned in the plane and in a packed stack.
struct TilePlane {
    std::size_t rowBegin, rows, columnBegin, columns, wordsPerColumn;
    std::size_t coreWord, coreWords, coreColumn, coreColumns;

    TilePlane(const TileCore& core, const TripPlan& plan, std::size_t imageRows, std::size_t imageColumns) {
        const std::size_t above = std::min(core.rowBegin, wordsFor(plan.reachBefore) * wordBits);
        rowBegin = core.rowBegin - above;
        rows = std::min(imageRows, core.rowEnd + plan.reachAfter) - rowBegin;
        columnBegin = core.columnBegin - std::min(core.columnBegin, plan.reachBefore);
        columns = std::min(imageColumns, core.columnEnd + plan.reachAfter) - columnBegin;
        wordsPerColumn = wordsFor(rows);
        coreWord = above / wordBits;
        coreWords = wordsFor(core.rowEnd - core.rowBegin);
        coreColumn = core.columnBegin - columnBegin;
        coreColumns = core.columnEnd - core.columnBegin;
    }
    std::size_t words() const { return wordsPerColumn * columns; }
};

std::size_t imageRows(const TripPlan& plan) {
    if (plan.stacked) return plan.stacked->rows();
    return plan.bytesIn ? plan.bytesIn->rows : plan.packedIn->rows;
}
std::size_t imageColumns(const TripPlan& plan) {
    return plan.bytesIn ? plan.bytesIn->columns : plan.packedIn->columns;
}

void load(const TileCore& core, const TilePlane& tile, const TripPlan& plan, TileScratch& scratch,
          std::uint64_t* plane) {
    if (plan.bytesIn) {
        const ByteStack& in = *plan.bytesIn;
        const auto pack = bitPackingKernels().pack;
        if (plan.stacked) {
            std::uint8_t* bytes = scratch.bytes(tile.rows);
            for (std::size_t j = 0; j < tile.columns; ++j) {
                gatherStackedRows(*plan.stacked, in, tile.columnBegin + j, tile.rowBegin, tile.rows, bytes);
                pack(bytes, tile.rows, plane + j * tile.wordsPerColumn);
            }
            return;
        }
        const std::uint8_t* base = in.data + core.plane * in.planeStride + tile.rowBegin;
        for (std::size_t j = 0; j < tile.columns; ++j) {
            pack(base + (tile.columnBegin + j) * in.columnStride, tile.rows, plane + j * tile.wordsPerColumn);
        }
        return;
    }
    const PackedStack& in = *plan.packedIn;
    const std::size_t lastBits = tile.rows % wordBits;
    for (std::size_t j = 0; j < tile.columns; ++j) {
        std::uint64_t* column = plane + j * tile.wordsPerColumn;
        std::memcpy(column, in.column(core.plane, tile.columnBegin + j) + tile.rowBegin / wordBits,
                    tile.wordsPerColumn * sizeof(std::uint64_t));
        // Rows below the plane are padding to the kernel, and padding is kept clear.
        if (lastBits) column[tile.wordsPerColumn - 1] &= (std::uint64_t{1} << lastBits) - 1;
    }
}

void store(const TileCore& core, const TilePlane& tile, const TripPlan& plan, TileScratch& scratch,
           const std::uint64_t* plane) {
    const std::size_t coreRows = core.rowEnd - core.rowBegin;
    for (std::size_t j = 0; j < tile.coreColumns; ++j) {
        const std::uint64_t* column = plane + (tile.coreColumn + j) * tile.wordsPerColumn + tile.coreWord;
        const std::size_t c = core.columnBegin + j;
        if (plan.bytesOut && plan.stacked) {
            std::uint8_t* bytes = scratch.bytes(coreRows);
            bitPackingKernels().unpack(column, coreRows, bytes);
            scatterStackedRows(*plan.stacked, bytes, c, core.rowBegin, coreRows, imageColumns(plan),
                               plan.bytesOut);
        } else if (plan.bytesOut) {
            const std::size_t rows = imageRows(plan);
            std::uint8_t* target =
                plan.bytesOut + (core.plane * imageColumns(plan) + c) * rows + core.rowBegin;
            bitPackingKernels().unpack(column, coreRows, target);
        } else {
            std::memcpy(plan.packedOut->column(core.plane, c) + core.rowBegin / wordBits, column,
                        tile.coreWords * sizeof(std::uint64_t));
        }
    }
}

// Sets the gap rows of stacked planes back to the outside's value after a pass, every column alike.
class StackedGaps {
public:
    // `masks` has room for a column's words.
    StackedGaps(const TilePlane& tile, const TripPlan& plan, std::uint64_t* masks) : tile_(tile) {
        if (!plan.stacked) return;
        masks_ = masks;
        stackedGapMasks(*plan.stacked, tile.rowBegin, tile.rows, masks_);
        set_ = plan.stacked->outsideSet;
    }
    void reset(std::uint64_t* plane) const {
        if (!masks_) return;
        for (std::size_t j = 0; j < tile_.columns; ++j) {
            std::uint64_t* column = plane + j * tile_.wordsPerColumn;
            for (std::size_t w = 0; w < tile_.wordsPerColumn; ++w) {
                column[w] = set_ ? column[w] | masks_[w] : column[w] & ~masks_[w];
            }
        }
    }

private:
    const TilePlane& tile_;
    std::uint64_t* masks_ = nullptr;
    bool set_ = false;
};

bool coreDiffers(const TilePlane& tile, const std::uint64_t* a, const std::uint64_t* b) {
    for (std::size_t j = 0; j < tile.coreColumns; ++j) {
        const std::size_t at = (tile.coreColumn + j) * tile.wordsPerColumn + tile.coreWord;
        if (std::memcmp(a + at, b + at, tile.coreWords * sizeof(std::uint64_t)) != 0) return true;
    }
    return false;
}

// The rows and columns of the tile's core inside the watch rectangle, as words of the tile's
// plane with masks for the first and last word; none when they do not meet.
struct WatchedPart {
    std::size_t firstWord = 0, lastWord = 0, firstColumn = 0, columns = 0;
    std::uint64_t firstMask = 0, lastMask = 0;

    WatchedPart(const TileCore& core, const TilePlane& tile, const WatchRectangle& watch) {
        const std::size_t rowBegin = std::max(core.rowBegin, watch.rowBegin);
        const std::size_t rowEnd = std::min(core.rowEnd, watch.rowEnd);
        const std::size_t columnBegin = std::max(core.columnBegin, watch.columnBegin);
        const std::size_t columnEnd = std::min(core.columnEnd, watch.columnEnd);
        if (rowBegin >= rowEnd || columnBegin >= columnEnd) return;
        // The plane starts on a whole word of the image, so bit r % 64 of a word is row r's.
        const std::size_t first = rowBegin - tile.rowBegin, last = rowEnd - 1 - tile.rowBegin;
        firstWord = first / wordBits;
        lastWord = last / wordBits;
        firstMask = ~std::uint64_t{0} << first % wordBits;
        lastMask = ~std::uint64_t{0} >> (wordBits - 1 - last % wordBits);
        if (firstWord == lastWord) firstMask &= lastMask;
        firstColumn = columnBegin - tile.columnBegin;
        columns = columnEnd - columnBegin;
    }
    bool empty() const { return columns == 0; }

    bool differs(const TilePlane& tile, const std::uint64_t* a, const std::uint64_t* b) const {
        for (std::size_t j = 0; j < columns; ++j) {
            const std::size_t at = (firstColumn + j) * tile.wordsPerColumn;
            const std::uint64_t *x = a + at, *y = b + at;
            if ((x[firstWord] ^ y[firstWord]) & firstMask) return true;
            if (lastWord == firstWord) continue;
            if ((x[lastWord] ^ y[lastWord]) & lastMask) return true;
            const std::size_t inner = lastWord - firstWord - 1;
            if (inner &&
                std::memcmp(x + firstWord + 1, y + firstWord + 1, inner * sizeof(std::uint64_t)) != 0) {
                return true;
            }
        }
        return false;
    }
};

Digest coreDigest(const TilePlane& tile, const std::uint64_t* plane) {
    WordDigest digest;
    for (std::size_t j = 0; j < tile.coreColumns; ++j) {
        digest.add(plane + (tile.coreColumn + j) * tile.wordsPerColumn + tile.coreWord, tile.coreWords);
    }
    return digest.finish();
}

// Compares a tile's core, state by state of the trip, with the kept state's, and replaces the
// kept core where the plan says so. The digest spares a read of the kept core wherever the two
// differ; where they agree, the words decide, once for as long as neither core changes.
class KeptComparison {
public:
    KeptComparison(const TileCore& core, const TripPlan& plan, const TileRounds& found)
        : core_(core), plan_(plan), found_(found), current_(plan.keptCurrent), held_(plan.keptBefore) {}

    // State `state` of the trip (0: before its first round), whose column j of the core starts at
    // columnOf(j) and whose digest is `digest`; `changed` whether the core differs from the state
    // before (for state 0, taken as changed).
    template <class Columns>
    void at(std::size_t state, const Digest& digest, const Columns& columnOf, bool changed) {
        const std::size_t columns = core_.columnEnd - core_.columnBegin;
        const std::size_t bytes = wordsFor(core_.rowEnd - core_.rowBegin) * sizeof(std::uint64_t);
        if (state > 0) {
            if (changed || !known_) {
                same_ = held_ && digest == *found_.keptDigest;
                for (std::size_t j = 0; same_ && j < columns; ++j) {
                    same_ = std::memcmp(columnOf(j), keptColumn(j), bytes) == 0;
                }
                known_ = true;
            }
            found_.sameAsKept[state - 1] = same_;
        }
        if (plan_.keepAt[state]) {
            current_ ^= 1;
            for (std::size_t j = 0; j < columns; ++j) std::memcpy(keptColumn(j), columnOf(j), bytes);
            *found_.keptDigest = digest;
            held_ = known_ = same_ = true;
        } else if (state == 0) {
            known_ = false;
        }
    }

private:
    std::uint64_t* keptColumn(std::size_t j) const {
        return plan_.kept[current_]->column(core_.plane, core_.columnBegin + j) + core_.rowBegin / wordBits;
    }

    const TileCore& core_;
    const TripPlan& plan_;
    const TileRounds& found_;
    std::size_t current_;  // which kept state the core is compared with
    bool held_;            // whether the kept state holds a state yet
    bool known_ = false;   // whether same_ says how the core stands to the kept core
    bool same_ = false;
};

// The columns of the tile's plane whose pixels are still the image's own after the passes so far:
// each pass reads its reach beyond them, so on a side where the plane was cut inside the image the
// valid part shrinks by that reach, and the next pass runs only over it. Where the plane meets
// the image's edge it reads the image's outside and stays valid. The core stays inside: the
// halo is as wide as the trip's passes reach.
class ValidColumns {
public:
    ValidColumns(const TilePlane& tile, std::size_t imageColumns)
        : wordsPerColumn_(tile.wordsPerColumn),
          end_(tile.columns),
          leftCut_(tile.columnBegin > 0),
          rightCut_(tile.columnBegin + tile.columns < imageColumns) {}

    // The part a pass reads and writes, as a plane starting at its first column.
    template <class Words>
    auto part(Words* plane) const {
        return plane + begin_ * wordsPerColumn_;
    }
    std::size_t columns() const { return end_ - begin_; }
    std::size_t words() const { return columns() * wordsPerColumn_; }

    // After a pass reaching `before` columns to the left and `after` to the right.
    void shrink(std::size_t before, std::size_t after) {
        if (leftCut_) begin_ += before;
        if (rightCut_) end_ -= after;
    }
    // The columns that shrink(before, after) would keep, counted from the part's first column.
    ComparedColumns kept(std::size_t before, std::size_t after) const {
        const std::size_t from = leftCut_ ? std::min(before, columns()) : 0;
        return {from, std::max(from, columns() - (rightCut_ ? std::min(after, columns()) : 0))};
    }

private:
    std::size_t wordsPerColumn_, begin_ = 0, end_;
    bool leftCut_, rightCut_;
};

}  // namespace

std::size_t runTileTrip(const TileCore& core, const TripPlan& plan, TileScratch& scratch,
                        const TileRounds& found) {
    const TilePlane tile(core, plan, imageRows(plan), imageColumns(plan));
    const std::size_t words = tile.words();
    const auto& programs = *plan.round;
    // A pass's input and output; a round of several passes keeps its start apart to compare with.
    const bool keepsRoundStart = programs.size() > 1;
    std::uint64_t* current =
        scratch.words((keepsRoundStart ? 3 : 2) * words + (plan.stacked ? tile.wordsPerColumn : 0));
    std::uint64_t* next = current + words;
    std::uint64_t* roundStart = keepsRoundStart ? next + words : nullptr;
    const StackedGaps gaps(tile, plan, next + (keepsRoundStart ? 2 : 1) * words);
    load(core, tile, plan, scratch, current);
    const auto coreColumn = [&](std::size_t j) {
        return current + (tile.coreColumn + j) * tile.wordsPerColumn + tile.coreWord;
    };
    KeptComparison kept(core, plan, found);
    Digest digest;
    if (plan.comparing()) {
        digest = coreDigest(tile, current);
        kept.at(0, digest, coreColumn, true);
    }
    const WatchedPart watched(core, tile, plan.watch);
    // A core wholly inside the rectangle changed inside it exactly when it changed at all.
    const bool wholeCoreWatched = core.rowBegin >= plan.watch.rowBegin && core.rowEnd <= plan.watch.rowEnd &&
                                  core.columnBegin >= plan.watch.columnBegin &&
                                  core.columnEnd <= plan.watch.columnEnd;

    ValidColumns valid(tile, imageColumns(plan));
    std::size_t computed = 0;
    // A round left the valid part as it was: each later round then leaves its own valid part,
    // which lies inside, as it was too, as it reads only pixels that did not change.
    bool settled = false;
    for (std::size_t k = 0; k < plan.rounds; ++k) {
        if (settled) {
            found.changed[k] = found.watched[k] = false;
        } else {
            if (keepsRoundStart) {
                std::memcpy(valid.part(roundStart), valid.part(current),
                            valid.words() * sizeof(std::uint64_t));
            }
            const std::uint64_t* before = keepsRoundStart ? roundStart : current;
            // A round of one pass learns from the pass whether the valid part changed: the columns
            // compared are those the pass leaves valid, word for word, which is what the comparison
            // after the round reads. Stacked planes compare after their gap rows are set back,
            // which a pass cannot see, so they and rounds of several passes compare afterwards.
            const bool passCompares = !keepsRoundStart && !plan.stacked;
            bool planeChanged = false;
            for (const TableProgram* program : programs) {
                const bool wide = program->entryCount() == 512;
                const ConstPackedPlane from{valid.part(current), tile.rows, valid.columns(),
                                            tile.wordsPerColumn};
                const PackedPlane to{valid.part(next), tile.rows, valid.columns(), tile.wordsPerColumn};
                if (passCompares) {
                    planeChanged = runPackedPassComparing(*program, from, to, plan.outsideSet,
                                                          valid.kept(wide ? 1 : 0, 1));
                } else {
                    runPackedPass(*program, from, to, plan.outsideSet);
                }
                gaps.reset(next);
                std::swap(current, next);
                valid.shrink(wide ? 1 : 0, 1);
            }
            if (!keepsRoundStart) before = next;
            if (!passCompares) {
                planeChanged = std::memcmp(valid.part(before), valid.part(current),
                                           valid.words() * sizeof(std::uint64_t)) != 0;
            }
            found.changed[k] = planeChanged && coreDiffers(tile, before, current);
            // The watched part lies in the core: an unchanged core leaves it unchanged.
            found.watched[k] =
                found.changed[k] &&
                (wholeCoreWatched || (!watched.empty() && watched.differs(tile, before, current)));
            ++computed;
            settled = !planeChanged;
            if (plan.comparing() && found.changed[k]) digest = coreDigest(tile, current);
        }
        if (plan.comparing()) kept.at(k + 1, digest, coreColumn, found.changed[k]);
    }
    if (plan.comparing()) *found.digest = digest;
    store(core, tile, plan, scratch, current);
    return computed;
}

void copyStableTile(const TileCore& core, const TripPlan& plan, const TileRounds& found) {
    const PackedStack& in = *plan.packedIn;
    const std::size_t first = core.rowBegin / wordBits;
    const std::size_t words = wordsFor(core.rowEnd - core.rowBegin);
    // Tiles are skipped only on trips after the first, which keep their states packed.
    for (std::size_t c = core.columnBegin; c < core.columnEnd; ++c) {
        std::memcpy(plan.packedOut->column(core.plane, c) + first, in.column(core.plane, c) + first,
                    words * sizeof(std::uint64_t));
    }
    std::fill(found.changed, found.changed + plan.rounds, false);
    std::fill(found.watched, found.watched + plan.rounds, false);
    if (!plan.comparing()) return;
    const Digest digest = *found.digest;
    KeptComparison kept(core, plan, found);
    const auto coreColumn = [&](std::size_t j) {
        return in.column(core.plane, core.columnBegin + j) + first;
    };
    for (std::size_t state = 0; state <= plan.rounds; ++state) kept.at(state, digest, coreColumn, state == 0);
}

}  // namespace nbrmapc::passes
