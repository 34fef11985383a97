// The neighbourhood index: the set pixels around one pixel as bits of a table index.
#pragma once

#include <cstdint>
#include <type_traits>

namespace raskit::nbrmapc {

// The weight where the pixel is set, else 0, computed without a branch: the
// pixels are data, which a branch predictor cannot guess (on a random image a
// branch per pixel costs a misprediction every other time).
inline std::uint64_t weightIfSet(std::uint8_t pixel, std::uint64_t weight) {
    return weight & (std::uint64_t{0} - static_cast<std::uint64_t>(pixel != 0));
}

// The image as the index sees it: M rows by N columns of one-byte pixels,
// stored column by column. Pixels are read as bytes, never as bool, because
// any non-zero byte counts as set. Positions outside the image count as clear.
//
// Every position of a neighbourhood owns one bit. Counting the positions down
// each column and the columns from left to right, the k-th position owns bit k,
// so the weights below are that order laid out by (row offset, column offset).

// 2-by-2: the pixel is the top-left corner of its neighbourhood; index 0 to 15.
struct Algo2by2 {
    static constexpr std::uint64_t kWeights[2][2] = {{1, 4}, {2, 8}};

    static std::uint64_t computeIndex(const std::uint8_t* image, std::uint64_t M, std::uint64_t N,
                                      std::uint64_t row, std::uint64_t col) {
        const std::uint8_t* const pixel = image + col * M + row;
        const bool hasBelow = row != M - 1;
        const bool hasRight = col != N - 1;
        if (hasBelow && hasRight) return interiorIndex(pixel, M);
        // The tests are on the position, which repeats along a border; the
        // pixels' values are not tested.
        std::uint64_t sum = weightIfSet(pixel[0], kWeights[0][0]);
        if (hasBelow) sum |= weightIfSet(pixel[1], kWeights[1][0]);
        if (hasRight) sum |= weightIfSet(pixel[M], kWeights[0][1]);
        return sum;
    }

private:
    // No branch on the pixels: their values are data, which a predictor cannot guess.
    static std::uint64_t interiorIndex(const std::uint8_t* pixel, std::uint64_t M) {
        std::uint64_t sum = 0;
        for (int j = 0; j < 2; ++j) {
            const std::uint8_t* const column = pixel + j * M;
            for (int i = 0; i < 2; ++i) sum |= (column[i] != 0 ? kWeights[i][j] : 0);
        }
        return sum;
    }
};

// 3-by-3: centred on the pixel, whose own bit is 16; index 0 to 511.
struct Algo3by3 {
    static constexpr std::uint64_t kWeights[3][3] = {{1, 8, 64}, {2, 16, 128}, {4, 32, 256}};

    static std::uint64_t computeIndex(const std::uint8_t* image, std::uint64_t M, std::uint64_t N,
                                      std::uint64_t row, std::uint64_t col) {
        const std::uint8_t* const pixel = image + col * M + row;
        // Almost every pixel has all eight neighbours; only the border needs the tests.
        if (row != 0 && row != M - 1 && col != 0 && col != N - 1) return interiorIndex(pixel, M);
        return borderIndex(pixel, M, N, row, col);
    }

private:
    // No branch on the pixels: their values are data, which a predictor cannot guess.
    static std::uint64_t interiorIndex(const std::uint8_t* pixel, std::uint64_t M) {
        std::uint64_t sum = 0;
        for (int j = 0; j < 3; ++j) {
            const std::uint8_t* const column = pixel + (j - 1) * static_cast<std::int64_t>(M);
            for (int i = 0; i < 3; ++i) sum |= (column[i - 1] != 0 ? kWeights[i][j] : 0);
        }
        return sum;
    }

    static std::uint64_t borderIndex(const std::uint8_t* pixel, std::uint64_t M, std::uint64_t N,
                                     std::uint64_t row, std::uint64_t col) {
        const bool hasAbove = row != 0;
        const bool hasBelow = row != M - 1;
        std::uint64_t sum = 0;
        // One column of the neighbourhood, at column offset j (0 to 2 for -1 to
        // +1). As in the 2-by-2 border, only the position is tested.
        auto addColumn = [&](const std::uint8_t* centre, int j) {
            if (hasAbove) sum |= weightIfSet(centre[-1], kWeights[0][j]);
            sum |= weightIfSet(centre[0], kWeights[1][j]);
            if (hasBelow) sum |= weightIfSet(centre[1], kWeights[2][j]);
        };
        if (col != 0) addColumn(pixel - M, 0);
        addColumn(pixel, 1);
        if (col != N - 1) addColumn(pixel + M, 2);
        return sum;
    }
};

// The index policies are chosen as template arguments and carry no data.
static_assert(std::is_empty_v<Algo2by2> && std::is_empty_v<Algo3by3>);

}  // namespace raskit::nbrmapc
