// A task's stream: columns packed in, each step's column levels and output column as its input
// reaches them, the last step's columns written out.
#include "footprint/column_stream.hpp"

#include <algorithm>
#include <cstring>

#include "engine/bit_packing.hpp"
#include "footprint/footprint_kernels.hpp"

namespace nbrmapc::passes {
namespace {

// Computes one task's core by passing input columns, halo included, one at a time through the
// chain of steps. The constructor takes the columns from the arena and fixes where each step's
// input and output begin. run() then loads each column into the first step's level 0 ring, and
// advance() carries it on, a step's output becoming the next step's level 0 input. The steps
// compute one after another, so they share one set of scratch columns. Columns must arrive in
// increasing order, as a ring has room for just one footprint width of them.
constexpr std::size_t wordBits = 64;

// The most any step of the trip needs of something.
template <class Need>
std::size_t most(const StreamTrip& trip, Need need) {
    std::size_t found = 0;
    for (const FootprintStep* step : trip.steps) found = std::max(found, need(*step));
    return found;
}
std::size_t maxRowLevels(const StreamTrip& trip) {
    return most(trip, [](const FootprintStep& step) { return step.rowLevels; });
}
std::size_t maxWorkColumns(const StreamTrip& trip) {
    return most(trip, [](const FootprintStep& step) { return step.workColumns; });
}

// A step's part of the stream. Ring k holds its input's runs of 2^k neighbouring columns
// combined, column y being columns y .. y + 2^k - 1; ring 0 is the input itself. Its input
// starts at column `inputBegin`, its output at `outputBegin` (its first column in reach).
struct StepStream {
    const FootprintStep* step;
    std::vector<ColumnRing> levels;
    std::ptrdiff_t inputBegin, outputBegin;
};

class TaskStream {
public:
    TaskStream(const StreamTask& task, const StreamTrip& trip, ColumnArena& arena)
        : task_(task), trip_(trip), kernels_(footprintKernels()) {
        // The rows above the core are rounded up to whole words, so that planeBegin stays a
        // multiple of 64 and packed columns can be copied by word. With a reach of 70 and rowBegin
        // 256, above is 128 and the plane begins at row 128; with rowBegin 64 it is cut to 64.
        const std::size_t above =
            std::min(task.rowBegin, (trip.reach.above + wordBits - 1) / wordBits * wordBits);
        const std::size_t planeBegin = task.rowBegin - above;
        const std::size_t planeEnd = std::min(trip.rows(), task.rowEnd + trip.reach.below);
        shape_ = ColumnShape(planeBegin, planeEnd - planeBegin, kernels_.block, trip.longestShift,
                             trip.outsideSet);
        // Comes before every take below, and its count has to cover them all.
        arena.reset(shape_, streamColumns(trip));

        // May be negative, and end_ may pass the last column: load() fills those columns with the
        // outside. For core columns 10 to 19 and two steps reaching 1 each way, x runs from 8 to
        // 21, the steps' outputs begin at 9 and 10, and the last column stored is 19.
        std::ptrdiff_t begin =
            static_cast<std::ptrdiff_t>(task.columnBegin) - static_cast<std::ptrdiff_t>(trip.reach.left);
        first_ = begin;
        end_ = static_cast<std::ptrdiff_t>(task.columnEnd + trip.reach.right);
        for (const FootprintStep* step : trip.steps) {
            StepStream stream{step, {}, begin, begin + static_cast<std::ptrdiff_t>(step->reach.left)};
            for (std::size_t k = 0; k <= step->levels; ++k) {
                stream.levels.emplace_back(arena, step->columnSpan(), begin);
            }
            streams_.push_back(std::move(stream));
            begin = streams_.back().outputBegin;
        }
        // powers_[0] stays null, as runs of one row are the source column itself.
        powers_.assign(maxRowLevels(trip) + 1, nullptr);
        for (std::size_t k = 1; k < powers_.size(); ++k) powers_[k] = arena.take(1);
        work_.resize(maxWorkColumns(trip));
        for (std::uint64_t*& column : work_) column = arena.take(1);
        columns_.resize(
            most(trip, [](const FootprintStep& step) { return step.terms.size() + step.workColumns; }));
        reads_.resize(most(trip, [](const FootprintStep& step) { return step.reads.size(); }));
        // Holds pointers into these vectors, which must not be resized from here on.
        scratch_ = {work_.data(), powers_.data(), shape_.padAbove, columns_.data(), reads_.data()};
        last_ = arena.take(1);
    }

    void run() {
        for (std::ptrdiff_t x = first_; x < end_; ++x) {
            load(x, streams_[0].levels[0].column(x));
            advance(x);
        }
    }

private:
    bool insideImage(std::ptrdiff_t x) const {
        return x >= 0 && static_cast<std::size_t>(x) < trip_.columns();
    }

    void load(std::ptrdiff_t x, std::uint64_t* column) const {
        if (!insideImage(x)) {
            shape_.fillOutside(column);
            return;
        }
        const auto c = static_cast<std::size_t>(x);
        if (trip_.bytesIn) {
            const ByteStack& in = *trip_.bytesIn;
            bitPackingKernels().pack(
                in.data + task_.plane * in.planeStride + c * in.columnStride + shape_.planeBegin,
                shape_.planeRows, column);
        } else {
            std::memcpy(column, trip_.packedIn->column(task_.plane, c) + shape_.planeBegin / wordBits,
                        shape_.planeWords * sizeof(std::uint64_t));
        }
        shape_.restoreOutside(column);
    }

    // Input column x of the first step has arrived: every step computes what it now can.
    void advance(std::ptrdiff_t x) {
        for (std::size_t s = 0; s < streams_.size(); ++s) {
            StepStream& stream = streams_[s];
            updateLevels(stream, x);
            // Output column c reads input up to c + reach.right, so it is the newest one that x
            // completes.
            const std::ptrdiff_t c = x - static_cast<std::ptrdiff_t>(stream.step->reach.right);
            // Without an output here, the later steps have no new input either.
            if (c < stream.outputBegin) return;
            if (s + 1 == streams_.size()) {
                computeOutput(stream, c, last_);
                store(static_cast<std::size_t>(c), last_);
                return;
            }
            std::uint64_t* next = streams_[s + 1].levels[0].column(c);
            if (insideImage(c)) {
                computeOutput(stream, c, next);
                // The kernel writes whole blocks, which can run past the plane's last row, so the
                // outside is put back before the next step reads there.
                shape_.restoreOutside(next);
            } else {
                shape_.fillOutside(next);  // the outside of the image, for the next step as for this one
            }
            x = c;
        }
    }

    // Goes upwards because each level reads the one below, updated just before. For x = 10 and k =
    // 2, half is 2 and y is 7: level 1's columns 7 (7 and 8) and 9 (9 and 10) give columns 7 to
    // 10.
    void updateLevels(const StepStream& stream, std::ptrdiff_t x) const {
        for (std::size_t k = 1; k < stream.levels.size(); ++k) {
            const std::ptrdiff_t half = std::ptrdiff_t{1} << (k - 1), y = x - 2 * half + 1;
            if (y < stream.inputBegin) return;  // and every higher level starts later still
            const ColumnRing& below = stream.levels[k - 1];
            kernels_.combine(stream.step->morphology, stream.levels[k].column(y), below.column(y),
                             below.column(y + half), shape_.words);
        }
    }

    // A run that is not a power of two long is covered by two overlapping ones, harmless since AND
    // and OR may take a column twice. For c = 10, firstColumn -2 and length 5, level 2 gives
    // columns 8 to 11 and 9 to 12. With no terms the kernel writes its identity: all ones for an
    // erosion, zeros for a dilation.
    void computeOutput(const StepStream& stream, std::ptrdiff_t c, std::uint64_t* out) {
        const FootprintStep& step = *stream.step;
        sources_.resize(step.terms.size());
        for (std::size_t t = 0; t < step.terms.size(); ++t) {
            const ColumnTerm& term = step.terms[t];
            const ColumnRing& ring = stream.levels[term.level];
            const std::ptrdiff_t start = c + term.firstColumn;
            const std::size_t power = std::size_t{1} << term.level;
            sources_[t] = {ring.column(start),
                           term.length == power
                               ? nullptr
                               : ring.column(start + static_cast<std::ptrdiff_t>(term.length - power))};
        }
        kernels_.stepColumn(step, sources_.data(), scratch_, out, shape_.words);
    }

    void store(std::size_t c, const std::uint64_t* column) const {
        // Skips the halo words above the core.
        const std::uint64_t* core = column + (task_.rowBegin - shape_.planeBegin) / wordBits;
        if (trip_.bytesOut) {
            const std::size_t rows = trip_.rows();
            std::uint8_t* target =
                trip_.bytesOut + (task_.plane * trip_.columns() + c) * rows + task_.rowBegin;
            bitPackingKernels().unpack(core, task_.rowEnd - task_.rowBegin, target);
        } else {
            // The last word is copied whole, even when rowEnd falls inside it: rows 64 to 199 take
            // 3 words. Cores begin on a multiple of 64, so bands that do not overlap share no
            // word.
            const std::size_t words = (task_.rowEnd - task_.rowBegin + wordBits - 1) / wordBits;
            std::memcpy(trip_.packedOut->column(task_.plane, c) + task_.rowBegin / wordBits, core,
                        words * sizeof(std::uint64_t));
        }
    }

    const StreamTask& task_;
    const StreamTrip& trip_;
    const FootprintKernels& kernels_;
    ColumnShape shape_;
    std::ptrdiff_t first_ = 0, end_ = 0;
    std::vector<StepStream> streams_;
    std::vector<std::uint64_t*> powers_, work_;
    std::vector<const std::uint64_t*> columns_;
    std::vector<ResolvedRead> reads_;
    StepScratch scratch_{};
    std::uint64_t* last_ = nullptr;
    std::vector<TermSources> sources_;
};

}  // namespace

// Must match what the TaskStream constructor takes. A full 3 x 3 footprint has levels 0 and 1 with
// 3 columns each, no row doublings and one work column, so a single such step needs 6 + 0 + 1 + 1
// = 8.
std::size_t streamColumns(const StreamTrip& trip) {
    std::size_t columns = 0;
    for (const FootprintStep* step : trip.steps) columns += (step->levels + 1) * step->columnSpan();
    return columns + maxRowLevels(trip) + maxWorkColumns(trip) + 1;  // and the last step's output
}

void runStreamTask(const StreamTask& task, const StreamTrip& trip, ColumnArena& arena) {
    TaskStream(task, trip, arena).run();
}

}  // namespace nbrmapc::passes
