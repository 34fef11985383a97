// A footprint's set cells as offsets, cut into runs of columns and gathered into terms by the rows they lie
// on.
#include "footprint/footprint_program.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace nbrmapc::passes {
namespace {

struct Offset {
    std::ptrdiff_t row, column;
};

// Where the step reads for each set cell: scipy.ndimage's origins, the centre cell at
// (rows / 2, columns / 2), and a dilation's footprint reflected through it.
std::vector<Offset> offsetsOf(const FootprintCells& footprint, Morphology morphology) {
    const auto centreRow = static_cast<std::ptrdiff_t>(footprint.rows / 2);
    const auto centreColumn = static_cast<std::ptrdiff_t>(footprint.columns / 2);
    const std::ptrdiff_t sign = morphology == Morphology::dilation ? -1 : 1;
    std::vector<Offset> offsets;
    for (std::size_t j = 0; j < footprint.columns; ++j) {
        for (std::size_t i = 0; i < footprint.rows; ++i) {
            if (footprint.cells[j * footprint.rows + i] == 0) continue;
            offsets.push_back({sign * (static_cast<std::ptrdiff_t>(i) - centreRow),
                               sign * (static_cast<std::ptrdiff_t>(j) - centreColumn)});
        }
    }
    return offsets;
}

std::size_t floorLog2(std::size_t n) {
    std::size_t level = 0;
    while (n >>= 1) ++level;
    return level;
}

// Consecutive row offsets (sorted, distinct) as runs.
std::vector<RowRun> rowRuns(const std::vector<std::ptrdiff_t>& rows) {
    std::vector<RowRun> runs;
    for (const std::ptrdiff_t row : rows) {
        if (!runs.empty() && runs.back().first + static_cast<std::ptrdiff_t>(runs.back().length) == row) {
            ++runs.back().length;
        } else {
            runs.push_back({row, 1});
        }
    }
    // Short runs first; long runs by length, so that runs of one length share one doubling.
    std::stable_sort(runs.begin(), runs.end(), [](const RowRun& a, const RowRun& b) {
        const std::size_t x = doubled(a) ? a.length : 0, y = doubled(b) ? b.length : 0;
        return x < y;
    });
    return runs;
}

// How far an offset reads towards the negative side, and towards the positive side.
std::size_t before(std::ptrdiff_t offset) { return offset < 0 ? static_cast<std::size_t>(-offset) : 0; }
std::size_t after(std::ptrdiff_t offset) { return offset > 0 ? static_cast<std::size_t>(offset) : 0; }

StepReach reachOf(const std::vector<Offset>& offsets) {
    StepReach reach;
    for (const Offset& o : offsets) {
        reach.above = std::max(reach.above, before(o.row));
        reach.below = std::max(reach.below, after(o.row));
        reach.left = std::max(reach.left, before(o.column));
        reach.right = std::max(reach.right, after(o.column));
    }
    return reach;
}

}  // namespace

FootprintStep compileFootprintStep(const FootprintCells& footprint, Morphology morphology) {
    if (footprint.rows == 0 || footprint.columns == 0) {
        throw std::invalid_argument("a footprint needs at least one row and one column");
    }
    std::vector<Offset> offsets = offsetsOf(footprint, morphology);
    std::sort(offsets.begin(), offsets.end(), [](const Offset& a, const Offset& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    // Each row's runs of neighbouring columns, keyed by where the run starts and how long it is,
    // with every row it lies on (rows in increasing order, as the offsets are sorted).
    std::map<std::pair<std::ptrdiff_t, std::size_t>, std::vector<std::ptrdiff_t>> rowsOfRun;
    for (std::size_t k = 0; k < offsets.size();) {
        std::size_t end = k + 1;
        while (end < offsets.size() && offsets[end].row == offsets[k].row &&
               offsets[end].column == offsets[end - 1].column + 1) {
            ++end;
        }
        rowsOfRun[{offsets[k].column, end - k}].push_back(offsets[k].row);
        k = end;
    }
    FootprintStep step;
    step.morphology = morphology;
    step.reach = reachOf(offsets);
    for (const auto& [run, rows] : rowsOfRun) {
        step.terms.push_back({run.first, run.second, floorLog2(run.second), rowRuns(rows)});
    }
    // The work columns in the kernel's order, and each read from the column it combines.
    std::vector<ShiftedRead> reads;
    for (std::size_t t = 0; t < step.terms.size(); ++t) {
        const ColumnTerm& term = step.terms[t];
        step.levels = std::max(step.levels, term.level);
        step.workColumns += term.combinesTwo() ? 1 : 0;
        std::size_t lastLength = 0;
        for (const RowRun& r : term.rows) {
            const std::ptrdiff_t last = r.first + static_cast<std::ptrdiff_t>(r.length) - 1;
            step.longestShift = std::max({step.longestShift, before(r.first), after(last)});
            if (!doubled(r)) {
                for (std::ptrdiff_t row = r.first; row <= last; ++row) reads.push_back({t, row});
                continue;
            }
            step.rowLevels = std::max(step.rowLevels, floorLog2(r.length));
            step.longestShift = std::max(step.longestShift, r.length);
            if (r.length != lastLength) ++step.workColumns;
            lastLength = r.length;
            reads.push_back({step.terms.size() + step.workColumns - 1, r.first});
        }
    }
    std::stable_partition(reads.begin(), reads.end(),
                          [](const ShiftedRead& read) { return read.rows % 64 == 0; });
    step.alignedReads = static_cast<std::size_t>(std::count_if(
        reads.begin(), reads.end(), [](const ShiftedRead& read) { return read.rows % 64 == 0; }));
    step.reads = std::move(reads);
    return step;
}

}  // namespace nbrmapc::passes
