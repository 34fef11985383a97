// LabelledChunk: a chunk's forest of runs and its roots' labels, kept for the chunked steps.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "nbrmapc_passes/connected_regions.hpp"
#include "regions/component_flags.hpp"
#include "regions/packed_rows.hpp"
#include "regions/root_labels.hpp"
#include "regions/run_forest.hpp"

namespace nbrmapc::passes {

// Finds the connected regions of one image chunk and keeps them as labelled runs, so that painting
// needs no second labelling. The constructor packs the pixels, builds the forest, numbers its
// roots, fills the region table and, given a marker, notes which labels hold marker pixels. The
// const methods then only read this state: edges reports the labels along the four borders, and
// painting sends each run's label through a caller's table.
struct LabelledChunk::Runs {
    Runs(regions::PackedRows packed, Connectivity connectivity, std::size_t stripRows)
        : bits(std::move(packed)), forest(bits, connectivity, stripRows), labels(forest.runCount()) {}
    // Members initialise in this order, and it matters: the forest is built from the bits member,
    // since the parameter has been moved from, and labels takes its size from the forest.
    regions::PackedRows bits;
    regions::RunForest forest;
    regions::ScratchArray<std::int32_t> labels;  // at each root, its label
    std::size_t count = 0;
    RegionTable table;
    // Indexed by label, with entry 0 for the background left at 0; empty when no marker was given.
    std::vector<std::uint8_t> marked;

    std::int32_t labelOf(std::uint32_t run) const { return labels.get()[forest.root(run)]; }

    // out's row r filled with `background` where no run lies and `valueOf(label)` on each run.
    template <class Value, class ValueOf>
    void paint(Value* data, std::ptrdiff_t rowStride, Value background, const ValueOf& valueOf) const {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, forest.rows(), 8),
                          [&](const tbb::blocked_range<std::size_t>& rows) {
                              for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
                                  Value* row = data + static_cast<std::ptrdiff_t>(r) * rowStride;
                                  std::size_t column = 0;
                                  for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
                                      // Relies on a row's runs coming in column order. For 10
                                      // columns with runs 2 to 5 and 7 to 9, ends excluded,
                                      // background goes to columns 0-1, 5-6 and, after the loop,
                                      // 9.
                                      std::fill(row + column, row + forest.runBegin(i), background);
                                      std::fill(row + forest.runBegin(i), row + forest.runEnd(i),
                                                valueOf(labelOf(i)));
                                      column = forest.runEnd(i);
                                  }
                                  std::fill(row + column, row + forest.columns(), background);
                              }
                          });
    }
};

namespace {

regions::PackedRows chunkBits(const ByteImage& image, bool clearPixels, const ByteImage* marker) {
    regions::PackedRows bits = regions::packRows(image, clearPixels);
    if (marker) {
        if (marker->rows != image.rows || marker->columns != image.columns) {
            throw std::invalid_argument("labelled chunk: the marker and the image differ in size");
        }
        // Merging the marker puts each of its pixels in a run, as markedComponents requires, even
        // where the image has none. clearPixels does not apply to the marker.
        regions::orRows(bits, regions::packRows(*marker, false));
    }
    return bits;
}

void checkTable(std::size_t tableSize, std::size_t count) {
    // Labels index the table directly, so 3 labels need 4 entries, the first being the
    // background's.
    if (tableSize != count + 1) {
        throw std::invalid_argument("labelled chunk: a table of " + std::to_string(tableSize) +
                                    " entries for " + std::to_string(count) + " labels and the background");
    }
}

}  // namespace

LabelledChunk::LabelledChunk(const ByteImage& image, bool clearPixels, Connectivity connectivity,
                             const ByteImage* marker, const RegionOptions& options)
    : runs_(std::make_unique<Runs>(chunkBits(image, clearPixels, marker), connectivity, options.stripRows)) {
    runs_->count = regions::numberRoots(runs_->forest, runs_->labels.get());
    regions::fillTable(runs_->forest, runs_->labels.get(), runs_->count, runs_->table);
    if (marker) {
        const auto flags = regions::markedComponents(runs_->forest, regions::packRows(*marker, false));
        runs_->marked.assign(runs_->count + 1, 0);
        for (std::uint32_t i = 0; i < runs_->forest.runCount(); ++i) {
            // Moves the flags from run index to label index; only at roots do both arrays mean
            // anything.
            if (runs_->forest.isRoot(i)) runs_->marked[runs_->labels.get()[i]] = flags.get()[i];
        }
    }
}

// Defaulted here, after the definition of Runs, because destroying it needs the complete type.
LabelledChunk::~LabelledChunk() = default;
LabelledChunk::LabelledChunk(LabelledChunk&&) noexcept = default;
LabelledChunk& LabelledChunk::operator=(LabelledChunk&&) noexcept = default;

std::size_t LabelledChunk::rows() const { return runs_->forest.rows(); }
std::size_t LabelledChunk::columns() const { return runs_->forest.columns(); }
std::size_t LabelledChunk::count() const { return runs_->count; }
const RegionTable& LabelledChunk::table() const { return runs_->table; }
const std::vector<std::uint8_t>& LabelledChunk::marked() const { return runs_->marked; }

void LabelledChunk::edges(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right) const {
    const regions::RunForest& forest = runs_->forest;
    const std::size_t rows = forest.rows(), columns = forest.columns();
    // An empty chunk leaves all four outputs untouched, as there is no first or last row to read.
    if (rows == 0 || columns == 0) return;
    const auto line = [&](std::size_t r, std::int32_t* into) {
        std::fill(into, into + columns, 0);
        for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i) {
            std::fill(into + forest.runBegin(i), into + forest.runEnd(i), runs_->labelOf(i));
        }
    };
    line(0, top);
    line(rows - 1, bottom);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint32_t first = forest.rowStart(r), end = forest.rowStart(r + 1);
        // Only a row's first run can begin at column 0. The test for an empty row comes first,
        // since first would then index a run of a later row or none.
        left[r] = first < end && forest.runBegin(first) == 0 ? runs_->labelOf(first) : 0;
        right[r] = first < end && forest.runEnd(end - 1) == columns ? runs_->labelOf(end - 1) : 0;
    }
}

void LabelledChunk::paint(const std::uint8_t* table, std::size_t tableSize, const ByteOutput& out) const {
    // Checked before table[0] is read and labels serve as unchecked indices.
    checkTable(tableSize, runs_->count);
    runs_->paint(out.data, out.rowStride, table[0], [&](std::int32_t label) { return table[label]; });
}

void LabelledChunk::paintLabels(const std::int32_t* table, std::size_t tableSize, const LabelOutput& out) const {
    checkTable(tableSize, runs_->count);
    runs_->paint(out.data, out.rowStride, table[0], [&](std::int32_t label) { return table[label]; });
}

}  // namespace nbrmapc::passes
