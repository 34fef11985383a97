// Test support: rounds of logical tables as chained plug-in calls, one plane and one pass at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "support/module_under_test.hpp"

namespace nbrmapc_test {

using Bytes = std::vector<std::uint8_t>;

// One pass of a logical table over a rows x columns plane by the plug-in. With the outside set
// the plane goes in a one-pixel frame of set pixels, which the plug-in reads as the outside.
inline Bytes pluginPass(const Bytes& plane, std::uint64_t rows, std::uint64_t columns, const Bytes& table,
                        bool outsideSet) {
    const std::uint64_t frame = outsideSet ? 1 : 0, framedRows = rows + 2 * frame;
    Bytes framed((rows + 2 * frame) * (columns + 2 * frame), outsideSet ? 1 : 0);
    for (std::uint64_t c = 0; c < columns; ++c) {
        for (std::uint64_t r = 0; r < rows; ++r)
            framed[(c + frame) * framedRows + r + frame] = plane[c * rows + r];
    }
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {framedRows, columns + 2 * frame}, framed);
    const hv::ArrayPtr lut = makeArray(hvLOGICAL_CLASS, {1, table.size()}, table);
    const Bytes result = bytesOf(*moduleUnderTest().call(1, {image.get(), lut.get()})[0]);
    Bytes cropped(rows * columns);
    for (std::uint64_t c = 0; c < columns; ++c) {
        for (std::uint64_t r = 0; r < rows; ++r)
            cropped[c * rows + r] = result[(c + frame) * framedRows + r + frame];
    }
    return cropped;
}

struct ChainedRun {
    Bytes image;                 // rows x columns x planes, 0 or 1
    std::uint64_t rounds = 0;    // rounds made, the one that changed nothing included
    std::uint64_t changing = 0;  // rounds that changed the image
    bool cycle = false;
    std::uint64_t first = 0, period = 0;
};

// Rounds of `tables` over every plane, each pass the plug-in's, stopping after the first round
// that changes nothing or after maxRounds (no limit when zero and untilStable); until stable, a
// state seen before ends the run as a cycle. States are compared whole, not by digest.
inline ChainedRun chainedRounds(const Bytes& stack, std::uint64_t rows, std::uint64_t columns,
                                std::uint64_t planes, const std::vector<Bytes>& tables,
                                std::uint64_t maxRounds, bool untilStable, bool outsideSet) {
    ChainedRun run;
    run.image.resize(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i) run.image[i] = stack[i] != 0;
    std::vector<Bytes> states{run.image};
    const std::uint64_t pixels = rows * columns;
    while ((untilStable && maxRounds == 0) || run.rounds < maxRounds) {
        Bytes next(run.image.size());
        for (std::uint64_t p = 0; p < planes; ++p) {
            Bytes plane(run.image.begin() + p * pixels, run.image.begin() + (p + 1) * pixels);
            for (const Bytes& table : tables) plane = pluginPass(plane, rows, columns, table, outsideSet);
            std::copy(plane.begin(), plane.end(), next.begin() + p * pixels);
        }
        ++run.rounds;
        if (next == run.image) return run;
        run.image = next;
        ++run.changing;
        if (untilStable) {
            for (std::size_t k = 0; k < states.size(); ++k) {
                if (states[k] == next) {
                    run.cycle = true;
                    run.first = k;
                    run.period = run.changing - k;
                    return run;
                }
            }
            states.push_back(next);
        }
    }
    return run;
}

}  // namespace nbrmapc_test
