// The packed states between trips, in the output's memory where they fit, and their unpacking.
#include "engine/packed_states.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <memory>

#include "engine/bit_packing.hpp"

namespace nbrmapc::passes {
namespace {

// Keeps two packed states of an image, one bit per element with each column starting on a new
// word, and turns the source state back into bytes. The constructor places both at the end of the
// output's memory if they fit, else in an owned buffer. In the first case unpacking writes over
// the words it reads, which decides the order of steps in unpackSource.
void unpackColumns(const std::uint64_t* words, std::size_t first, std::size_t end, std::size_t wordsPerColumn,
                   std::size_t rows, std::uint8_t* out) {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(first, end), [&](const tbb::blocked_range<std::size_t>& range) {
            for (std::size_t k = range.begin(); k != range.end(); ++k) {
                // The words start at column `first`, while `out` is the start of the whole output.
                bitPackingKernels().unpack(words + (k - first) * wordsPerColumn, rows, out + k * rows);
            }
        });
}

}  // namespace

std::size_t packedWords(const ByteStack& image) {
    return (image.rows + 63) / 64 * image.columns * image.planes;
}

// The size comes from `from` alone, so `to` needs the same shape; pieces run in any order, so the
// two must not overlap.
void copyPackedStack(const PackedStack& from, const PackedStack& to) {
    const std::size_t words = from.wordsPerColumn * from.columns * from.planes;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, words, 1 << 16),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::copy(from.words + range.begin(), from.words + range.end(),
                                    to.words + range.begin());
                      });
}

PackedStates::PackedStates(const ByteStack& image, std::uint8_t* out) : image_(image), out_(out) {
    const std::size_t wordsPerColumn = (image.rows + 63) / 64;
    const std::size_t words = packedWords(image);
    const std::size_t outBytes = image.rows * image.columns * image.planes;
    const auto address = reinterpret_cast<std::uintptr_t>(out);
    const std::size_t bytes = words * sizeof(std::uint64_t);
    std::uint64_t *first, *second;
    // For 1000 rows and 8 columns a state takes 128 words, so in 8000 bytes the second starts at
    // word 872 and the first at 744. Columns of 10 rows would need 16 bytes each for both states,
    // and go to the owned buffer.
    if (out && address % alignof(std::uint64_t) == 0 && 2 * bytes <= outBytes) {
        const std::size_t secondAt = (outBytes - bytes) / sizeof(std::uint64_t);
        second = reinterpret_cast<std::uint64_t*>(out) + secondAt;
        first = second - words;
    } else {
        owned_.resize(2 * words);
        first = owned_.data();
        second = first + words;
    }
    a_ = {first, image.rows, image.columns, image.planes, wordsPerColumn};
    b_ = {second, image.rows, image.columns, image.planes, wordsPerColumn};
}

void PackedStates::unpackSource() {
    const std::size_t columns = image_.planes * image_.columns, rows = image_.rows;
    const std::size_t perColumn = a_.wordsPerColumn;
    const auto* state = reinterpret_cast<const std::uint8_t*>(a_.words);
    if (!owned_.empty() || state < out_) {
        unpackColumns(a_.words, 0, columns, perColumn, rows, out_);
        return;
    }
    // Columns whose bytes end before the state begins: from byte 5952 with 1000 rows, the first 5.
    const std::size_t clear = std::min(columns, static_cast<std::size_t>(state - out_) / rows);
    unpackColumns(a_.words, 0, clear, perColumn, rows, out_);
    // Left uninitialised: the parallel copy is its only write.
    const std::size_t restWords = (columns - clear) * perColumn;
    const std::unique_ptr<std::uint64_t[]> rest(new std::uint64_t[restWords]);
    const std::uint64_t* from = a_.words + clear * perColumn;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, restWords, 1 << 16),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          std::copy(from + range.begin(), from + range.end(), rest.get() + range.begin());
                      });
    // Overwrites the state's own words, hence the copy.
    unpackColumns(rest.get(), clear, columns, perColumn, rows, out_);
}

}  // namespace nbrmapc::passes
