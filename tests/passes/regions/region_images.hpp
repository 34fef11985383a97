// Test support: the table of binary images that connected regions are checked on.
#pragma once

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace nbrmapc_test {

// A row-major image (pixel (r, c) at r * columns + c), any non-zero byte set.
struct RegionImage {
    std::string name;
    std::size_t rows = 0, columns = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(std::size_t r, std::size_t c) const { return pixels[r * columns + c]; }
};

// A failing case prints as its name, not as its bytes.
inline void PrintTo(const RegionImage& image, std::ostream* out) { *out << image.name; }

// Set bytes of several values, since any non-zero byte counts as set.
inline std::uint8_t setByte(std::mt19937& gen) {
    static constexpr std::uint8_t kSet[] = {1, 1, 2, 255};
    return kSet[gen() % 4];
}

inline RegionImage randomRegionImage(std::size_t rows, std::size_t columns, double density,
                                     std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution set(density);
    RegionImage image{"random" + std::to_string(static_cast<int>(density * 100)) + "_" +
                          std::to_string(rows) + "x" + std::to_string(columns),
                      rows, columns, std::vector<std::uint8_t>(rows * columns)};
    for (auto& p : image.pixels) p = set(gen) ? setByte(gen) : 0;
    return image;
}

// Discs, some of them rings around a hole, some cut by the edge.
inline RegionImage blobImage(std::size_t rows, std::size_t columns, std::size_t discs, std::uint32_t seed) {
    std::mt19937 gen(seed);
    RegionImage image{"blobs_" + std::to_string(rows) + "x" + std::to_string(columns), rows, columns,
                      std::vector<std::uint8_t>(rows * columns)};
    for (std::size_t k = 0; k < discs; ++k) {
        const double r0 = gen() % rows, c0 = gen() % columns, radius = 1 + gen() % 12;
        const double hole = k % 3 == 0 ? radius / 2 : -1;
        for (std::size_t r = 0; r < rows; ++r) {
            for (std::size_t c = 0; c < columns; ++c) {
                const double d2 = (r - r0) * (r - r0) + (c - c0) * (c - c0);
                if (d2 <= radius * radius)
                    image.pixels[r * columns + c] = d2 <= hole * hole ? 0 : setByte(gen);
            }
        }
    }
    return image;
}

// One path winding inwards from the top-left corner, `pitch` rows or columns from one turn to
// the next: a single component of about 1 / pitch of the pixels, whose far end is a long way
// from its start.
inline RegionImage spiralImage(std::size_t side, std::size_t pitch) {
    RegionImage image{"spiral_" + std::to_string(side) + "_pitch" + std::to_string(pitch), side, side,
                      std::vector<std::uint8_t>(side * side)};
    static constexpr int kStep[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    long r = 0, c = 0, length = static_cast<long>(side) - 1;
    image.pixels[0] = 1;
    for (int turn = 0; length > 0; ++turn) {
        for (long k = 0; k < length; ++k) {
            r += kStep[turn % 4][0];
            c += kStep[turn % 4][1];
            image.pixels[static_cast<std::size_t>(r) * side + static_cast<std::size_t>(c)] = 1;
        }
        // The first three sides run the whole square; after that each two sides step in.
        if (turn >= 2 && turn % 2 == 0) length -= static_cast<long>(pitch);
    }
    return image;
}

inline RegionImage filledImage(std::size_t rows, std::size_t columns, std::uint8_t value) {
    return {(value ? "set_" : "clear_") + std::to_string(rows) + "x" + std::to_string(columns), rows, columns,
            std::vector<std::uint8_t>(rows * columns, value)};
}

// Every kind of image the labelling must get right: densities around the percolation points,
// sides that cut 64-bit words, one row, one column, one pixel, nothing set, everything set.
inline std::vector<RegionImage> regionImages() {
    std::vector<RegionImage> images;
    std::uint32_t seed = 1;
    for (const double density : {0.1, 0.4, 0.6, 0.9})
        images.push_back(randomRegionImage(70, 131, density, seed++));
    for (const auto& [rows, columns] : std::vector<std::pair<std::size_t, std::size_t>>{
             {1, 1}, {1, 200}, {200, 1}, {63, 64}, {64, 63}, {65, 129}, {127, 65}, {3, 1000}, {300, 2}}) {
        images.push_back(randomRegionImage(rows, columns, 0.5, seed++));
    }
    images.push_back(blobImage(150, 190, 40, seed++));
    images.push_back(blobImage(64, 256, 25, seed++));
    images.push_back(spiralImage(61, 2));
    images.push_back(spiralImage(100, 3));
    images.push_back(filledImage(37, 77, 0));
    images.push_back(filledImage(37, 77, 1));
    images.push_back(filledImage(1, 64, 1));
    images.push_back(filledImage(128, 1, 1));
    return images;
}

}  // namespace nbrmapc_test
