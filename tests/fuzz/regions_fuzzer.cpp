// libFuzzer harness of connected regions: the image, layout, strips, threads and operation an
// input spells out, compared with a flood fill's answer.
#include <tbb/global_control.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "fuzz_bytes.hpp"
#include "passes/regions/region_layouts.hpp"
#include "passes/regions/region_reference.hpp"

namespace {

using nbrmapc_fuzz::ByteReader;
using nbrmapc_test::RegionImage;
namespace np = nbrmapc::passes;

// Aborts so that libFuzzer records the input as failing. The operation is the number used by the
// switch below, or -1 where the caller does not know it.
[[noreturn]] void fail(const char* what, const RegionImage& image, int operation) {
    std::fprintf(stderr, "nbrmapc regions fuzz: %s (%zu x %zu, operation %d)\n", what, image.rows,
                 image.columns, operation);
    std::abort();
}

// Pixels bit by bit from the input, or as runs of 1 to 16 pixels whose lengths it gives (long
// runs and large components, which single bits seldom make).
RegionImage imageFrom(ByteReader& in, std::size_t rows, std::size_t columns, bool asRuns) {
    // Starts as all zeros; the loop below then sets every pixel in row-major order.
    RegionImage image{"fuzz", rows, columns, std::vector<std::uint8_t>(rows * columns)};
    std::uint8_t bits = 0;
    bool set = false;
    // left counts the pixels still to come in the current run and is used only when asRuns is set.
    for (std::size_t k = 0, left = 0; k < image.pixels.size(); ++k) {
        if (asRuns) {
            // A new run flips the colour before its first pixel is written, so the first run is
            // foreground. A byte of 20 gives 1 + 20 % 16 = 5 pixels. Runs carry on over row ends,
            // because k counts through the whole image.
            if (left == 0) left = 1 + in.byte() % 16, set = !set;
            --left;
        } else {
            // One byte serves eight pixels, lowest bit first, and is not restarted at a new row.
            if (k % 8 == 0) bits = in.byte();
            set = bits >> (k % 8) & 1;
        }
        // Foreground pixels take 1, 128 and 255 by position. An operation that looked only at the
        // lowest bit would miss 128, and one that looked only at the highest would miss 1.
        image.pixels[k] = set ? static_cast<std::uint8_t>(1 + k % 3 * 127) : 0;
    }
    return image;
}

// Sets about one pixel in 64 from a generator instead of from the input, so the marker costs only
// its seed. The same seed gives the same marker, which keeps a failure repeatable.
RegionImage sparseMarker(std::uint64_t seed, std::size_t rows, std::size_t columns) {
    nbrmapc_fuzz::SplitMix64 random(seed);
    RegionImage marker{"marker", rows, columns, std::vector<std::uint8_t>(rows * columns)};
    for (auto& pixel : marker.pixels) pixel = random.next() % 64 == 0;
    return marker;
}

// Runs one operation on the image stored in the given layout and returns what it wrote. The
// references get the plain image, so a layout that is read wrongly shows up as a difference.
std::vector<std::uint8_t> byteResult(
    const RegionImage& image, const nbrmapc_test::Layout layout,
    const std::function<void(const np::ByteImage&, const np::ByteOutput&)>& run) {
    nbrmapc_test::GuardedOutput<std::uint8_t> out(image.rows, image.columns);
    // The laid-out image is a temporary that lives until run returns; run must not keep the view
    // for later.
    run(nbrmapc_test::LaidOutImage(image, layout).view(), {out.data(), out.rowStride()});
    // Checked before the image is handed back, so a stray write is reported as such even if the
    // image itself is right.
    if (!out.guardsIntact()) fail("a write outside the output", image, -1);
    return out.image();
}

// Compares the count, the label image and the region table with the reference, in that order.
void checkLabels(const RegionImage& image, nbrmapc_test::Layout layout, np::Connectivity connectivity,
                 const np::RegionOptions& options) {
    const nbrmapc_test::ReferenceLabels want =
        nbrmapc_test::setComponents(image, connectivity == np::Connectivity::eight);
    nbrmapc_test::GuardedOutput<std::int32_t> out(image.rows, image.columns);
    np::RegionTable table;
    const std::size_t count = np::labelRegions(nbrmapc_test::LaidOutImage(image, layout).view(), connectivity,
                                               {out.data(), out.rowStride()}, options, &table);
    // Has to come before the loop, which uses count to index the reference sizes.
    if (count != want.count) fail("component counts differ", image, 0);
    if (out.image() != want.labels || !out.guardsIntact()) fail("labels differ", image, 0);
    for (std::size_t k = 0; k < count; ++k) {
        // Row-major index of the region's first pixel: row 2, column 5 of a 200-column image is 2
        // * 200 + 5 = 405.
        const std::size_t first = table.firstRows[k] * image.columns + table.firstColumns[k];
        // Table entry k describes label k + 1, since 0 is left for the background. The size must
        // match, the first pixel must carry the label, and no earlier pixel in row-major order may
        // carry it.
        if (table.pixelCounts[k] != want.sizes[k] || want.labels[first] != static_cast<std::int32_t>(k + 1) ||
            (first > 0 &&
             std::find(want.labels.begin(), want.labels.begin() + static_cast<std::ptrdiff_t>(first),
                       static_cast<std::int32_t>(k + 1)) !=
                 want.labels.begin() + static_cast<std::ptrdiff_t>(first))) {
            fail("the table differs", image, 0);
        }
    }
}

}  // namespace

// Reads all settings, then the image, and compares one operation with its reference. Labels are
// checked on their own; the other five operations leave their images in want and got for the
// shared comparison at the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    // 1 to 96 rows and 1 to 200 columns. The columns take a word, while the rows need only a byte.
    const std::size_t rows = 1 + in.byte() % 96, columns = 1 + in.word() % 200;
    const std::uint8_t flags = in.byte();
    const np::Connectivity connectivity = flags & 1 ? np::Connectivity::eight : np::Connectivity::four;
    // The layout shares flag bits with the choice of runs made below by bit 4. Flags of 16 give 8
    // % 5 = 3 and flags of 48 give 24 % 5 = 4, both with runs, so the higher bits still vary the
    // layout.
    const auto layout = nbrmapc_test::kLayouts[(flags >> 1) % 5];
    const np::RegionOptions options{static_cast<std::size_t>(in.byte() % 9)};  // 0: the machine's choice
    // Limits TBB to 1 to 4 threads for as long as this object lives, so it must stay in scope
    // until the operation has run.
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 1 + in.byte() % 4);
    const int operation = in.byte() % 6;
    const std::uint64_t objectSize = in.byte() % 40;
    // Read for every operation although only propagation uses it. The image therefore starts at
    // the same input byte whichever operation is chosen, and a changed operation byte keeps the
    // image.
    const std::uint64_t markerSeed = in.wide();
    const RegionImage image = imageFrom(in, rows, columns, flags & 16);
    const bool eight = connectivity == np::Connectivity::eight;
    std::vector<std::uint8_t> want, got;
    switch (operation) {
        // Returns here because labels are not a byte image and want and got stay empty.
        case 0: checkLabels(image, layout, connectivity, options); return 0;
        case 1:
            want = nbrmapc_test::referenceFillHoles(image, eight);
            got = byteResult(image, layout, [&](const auto& i, const auto& o) {
                np::fillHoles(i, connectivity, o, options);
            });
            break;
        case 2:
            want = nbrmapc_test::referenceClearBorder(image, eight);
            got = byteResult(image, layout, [&](const auto& i, const auto& o) {
                np::clearBorder(i, connectivity, o, options);
            });
            break;
        case 3:
            want = nbrmapc_test::referenceRemoveSmallObjects(image, objectSize, eight);
            got = byteResult(image, layout, [&](const auto& i, const auto& o) {
                np::removeSmallObjects(i, objectSize, connectivity, o, options);
            });
            break;
        case 4:
            want = nbrmapc_test::referenceRemoveSmallHoles(image, objectSize, eight);
            got = byteResult(image, layout, [&](const auto& i, const auto& o) {
                np::removeSmallHoles(i, objectSize, connectivity, o, options);
            });
            break;
        // Operation 5. The marker stays in C order while the image takes any layout, so the two
        // inputs can differ in layout within one call. markerInput is a named object because its
        // view is used inside the lambda.
        default: {
            const RegionImage marker = sparseMarker(markerSeed, rows, columns);
            const nbrmapc_test::LaidOutImage markerInput(marker, nbrmapc_test::Layout::cOrder);
            want = nbrmapc_test::referencePropagate(marker, image, eight);
            got = byteResult(image, layout, [&](const auto& i, const auto& o) {
                np::propagateRegions(markerInput.view(), i, connectivity, o, options);
            });
        }
    }
    // Reached by operations 1 to 5, each of which has filled both vectors.
    if (got != want) fail("images differ", image, operation);
    return 0;
}
