// Test support: connected regions the plain way, a flood fill from each unlabelled pixel in C order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "passes/regions/region_images.hpp"

namespace nbrmapc_test {

// Works out expected results slowly and simply, for comparison with the real passes. floodLabels
// numbers the components of whichever pixels a predicate chooses and records each one's size and
// whether it touches the edge. The reference functions label either the set or the clear pixels,
// or mask and marker together, then hand keepLabels a rule for which components become 1 and a
// fallback for the other pixels. Labels start at 1 while the per-label vectors start at 0, so each
// lookup subtracts one.
struct ReferenceLabels {
    std::vector<std::int32_t> labels;  // row-major, like the image
    std::size_t count = 0;
    std::vector<std::size_t> sizes;  // per label, from label 1 at index 0
    std::vector<bool> onEdge;        // per label: has a pixel in the first or last row or column
};

// Scanning the pixels in C order and flooding each unlabelled one that `wanted` chooses numbers
// the components in the order of their first pixels.
template <class Wanted>
ReferenceLabels floodLabels(std::size_t rows, std::size_t columns, bool eight, const Wanted& wanted) {
    ReferenceLabels out;
    out.labels.assign(rows * columns, 0);
    std::vector<std::pair<long, long>> stack;
    for (std::size_t start = 0; start < rows * columns; ++start) {
        if (!wanted(start) || out.labels[start] != 0) continue;
        const auto label = static_cast<std::int32_t>(++out.count);
        out.sizes.push_back(0);
        out.onEdge.push_back(false);
        // A pixel is labelled when it is pushed, not when it is popped. Otherwise several
        // neighbours could push it before its turn came, and its component's size would count it
        // more than once.
        out.labels[start] = label;
        stack.assign(1, {static_cast<long>(start / columns), static_cast<long>(start % columns)});
        while (!stack.empty()) {
            const auto [r, c] = stack.back();
            stack.pop_back();
            ++out.sizes.back();
            if (r == 0 || c == 0 || r + 1 == static_cast<long>(rows) || c + 1 == static_cast<long>(columns)) {
                out.onEdge.back() = true;
            }
            for (long dr = -1; dr <= 1; ++dr) {
                for (long dc = -1; dc <= 1; ++dc) {
                    const long nr = r + dr, nc = c + dc;
                    // With four-connectivity a step that changes both row and column is skipped.
                    // The step (0, 0) needs no test of its own, since the pixel already has its
                    // label and is turned away below.
                    if ((!eight && dr != 0 && dc != 0) || nr < 0 || nc < 0 || nr >= static_cast<long>(rows) ||
                        nc >= static_cast<long>(columns)) {
                        continue;
                    }
                    const std::size_t k =
                        static_cast<std::size_t>(nr) * columns + static_cast<std::size_t>(nc);
                    if (wanted(k) && out.labels[k] == 0) {
                        out.labels[k] = label;
                        stack.emplace_back(nr, nc);
                    }
                }
            }
        }
    }
    return out;
}

inline ReferenceLabels setComponents(const RegionImage& image, bool eight) {
    return floodLabels(image.rows, image.columns, eight, [&](std::size_t k) { return image.pixels[k] != 0; });
}

inline ReferenceLabels clearComponents(const RegionImage& image, bool eight) {
    return floodLabels(image.rows, image.columns, eight, [&](std::size_t k) { return image.pixels[k] == 0; });
}

// Pixel by pixel: 1 where `keep` chooses the pixel's label (0 never chosen), else `otherwise`.
template <class Keep, class Otherwise>
std::vector<std::uint8_t> keepLabels(const ReferenceLabels& labels, const Keep& keep,
                                     const Otherwise& otherwise) {
    std::vector<std::uint8_t> out(labels.labels.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::int32_t label = labels.labels[k];
        // The label is tested first because label 0 has no entry in the per-label vectors, and
        // subtracting one from it would give a huge index. Pixels with label 0 and pixels of
        // components that are not kept both take the fallback.
        out[k] = label != 0 && keep(static_cast<std::size_t>(label - 1)) ? 1 : otherwise(k);
    }
    return out;
}

inline std::vector<std::uint8_t> referenceClearBorder(const RegionImage& image, bool eight) {
    const ReferenceLabels set = setComponents(image, eight);
    return keepLabels(
        set, [&](std::size_t k) { return !set.onEdge[k]; }, [](std::size_t) { return 0; });
}

// The flag `eight` applies to the clear pixels here, not to the objects around them. A clear
// component off the edge becomes 1; one that reaches the edge falls back to its own pixels, which
// are 0. In a 3 by 3 image with only the centre clear, the centre is filled.
inline std::vector<std::uint8_t> referenceFillHoles(const RegionImage& image, bool eight) {
    const ReferenceLabels clear = clearComponents(image, eight);
    return keepLabels(
        clear, [&](std::size_t k) { return !clear.onEdge[k]; },
        [&](std::size_t k) { return image.pixels[k] != 0; });
}

inline std::vector<std::uint8_t> referenceRemoveSmallObjects(const RegionImage& image, std::size_t minSize,
                                                             bool eight) {
    const ReferenceLabels set = setComponents(image, eight);
    // A component of exactly minSize pixels stays: with minSize 4, one of 3 pixels goes and one of
    // 4 remains.
    return keepLabels(
        set, [&](std::size_t k) { return set.sizes[k] >= minSize; }, [](std::size_t) { return 0; });
}

inline std::vector<std::uint8_t> referenceRemoveSmallHoles(const RegionImage& image, std::size_t threshold,
                                                           bool eight) {
    const ReferenceLabels clear = clearComponents(image, eight);
    // The comparison is strict, so with threshold 4 a clear component of 3 pixels is filled and
    // one of 4 is left. Touching the edge makes no difference here, unlike in referenceFillHoles,
    // and `eight` again describes the clear pixels.
    return keepLabels(
        clear, [&](std::size_t k) { return clear.sizes[k] < threshold; },
        [&](std::size_t k) { return image.pixels[k] != 0; });
}

// The components of (mask or marker) that hold a marker pixel.
inline std::vector<std::uint8_t> referencePropagate(const RegionImage& marker, const RegionImage& mask,
                                                    bool eight) {
    // A marker pixel outside the mask still counts: it is part of the result and can join mask
    // components that do not touch each other. Both images must have the same dimensions, since
    // one index serves both.
    const ReferenceLabels reach = floodLabels(mask.rows, mask.columns, eight, [&](std::size_t k) {
        return mask.pixels[k] != 0 || marker.pixels[k] != 0;
    });
    std::vector<bool> marked(reach.count, false);
    for (std::size_t k = 0; k < marker.pixels.size(); ++k) {
        // Every marker pixel was chosen for the flood, so its label is at least 1 and the
        // subtraction cannot wrap.
        if (marker.pixels[k] != 0) marked[static_cast<std::size_t>(reach.labels[k] - 1)] = true;
    }
    return keepLabels(
        reach, [&](std::size_t k) { return marked[k]; }, [](std::size_t) { return 0; });
}

}  // namespace nbrmapc_test
