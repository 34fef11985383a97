// libFuzzer harness of the engine's footprint steps: erosions and dilations by the footprint an
// input spells out, over a stack of the shape and density it spells out, laid out as it spells
// out, compared with the same steps computed pixel by pixel.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_bytes.hpp"
#include "passes/footprint/footprint_reference.hpp"
#include "support/vector_targets.hpp"

namespace {

using nbrmapc_fuzz::ByteReader;
using nbrmapc_test::Bytes;
namespace np = nbrmapc::passes;

[[noreturn]] void fail(std::size_t rows, std::size_t columns, std::size_t planes,
                       const nbrmapc_test::Footprint& f) {
    std::fprintf(stderr, "nbrmapc footprint fuzz: images differ (%zu x %zu x %zu, footprint %zu x %zu)\n",
                 rows, columns, planes, f.rows, f.columns);
    std::abort();
}

// A footprint of up to 128 cells: most of them small, some long enough down a column to reach
// past a word or across many columns, holes and empty ones included.
nbrmapc_test::Footprint footprintOf(ByteReader& in) {
    const std::uint8_t shape = in.byte();
    std::size_t rows = 1 + in.byte() % (shape & 1 ? 80 : 9);
    std::size_t columns = 1 + in.byte() % (shape & 2 ? 40 : 9);
    if (rows * columns > 128) columns = std::max<std::size_t>(1, 128 / rows);
    const unsigned density = shape >> 2;  // 0 .. 63: of 64 cells, how many are left clear at most
    nbrmapc_test::Footprint f{"fuzzed", rows, columns, Bytes(rows * columns)};
    for (auto& cell : f.cells) {
        unsigned draw = 0;
        for (int b = 0; b < 6; ++b) draw = draw << 1 | (in.bit() ? 1u : 0u);
        cell = draw >= density ? 1 : 0;
    }
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::size_t rows = 1 + in.byte() % 150, columns = 1 + in.byte() % 60, planes = 1 + in.byte() % 2;
    const std::uint8_t flags = in.byte();
    np::FootprintOptions options;
    options.outsideSet = flags & 1;
    options.bandRows = flags & 2 ? 64 * (1 + in.byte() % 3) : 0;
    options.stripColumns = flags & 4 ? 1 + in.byte() % 20 : 0;
    options.maxFusedReach = flags & 8 ? 1 + in.byte() % 40 : 0;
    const std::vector<nbrmapc_test::VectorTarget> targets = nbrmapc_test::vectorTargets();
    const nbrmapc_test::ForcedTarget target(targets[in.byte() % targets.size()].bits);
    const nbrmapc_test::Footprint f = footprintOf(in);
    std::vector<np::Morphology> steps(1 + (flags >> 4) % 4);
    for (auto& step : steps) step = in.bit() ? np::Morphology::dilation : np::Morphology::erosion;
    // The pixels from a generator the input seeds: a short input spells a whole image of any density.
    const unsigned density = in.byte();
    std::uint32_t state = 1u + in.byte() + (std::uint32_t{in.byte()} << 8);
    Bytes stack(rows * columns * planes);
    for (auto& pixel : stack) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixel = (state & 255u) < density ? 1 : 0;
    }

    const Bytes want =
        nbrmapc_test::referenceSteps(stack, rows, columns, planes, steps, f, options.outsideSet);
    const Bytes got = nbrmapc_test::engineSteps(stack, rows, columns, planes, steps, f, options, flags >> 6);
    if (got != want) fail(rows, columns, planes, f);
    return 0;
}
