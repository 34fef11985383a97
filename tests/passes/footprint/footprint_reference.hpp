// Test support: footprints of the usual shapes, and erosions and dilations computed pixel by pixel.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "nbrmapc_passes/footprint_steps.hpp"

namespace nbrmapc_test {

namespace np = nbrmapc::passes;
using Bytes = std::vector<std::uint8_t>;

// rows x columns cells, column-major: cell (i, j) at cells[j * rows + i].
struct Footprint {
    std::string name;
    std::size_t rows, columns;
    Bytes cells;

    np::FootprintCells view() const { return {cells.data(), rows, columns}; }
};

// GoogleTest names a case's footprint by its name, not by its bytes.
inline void PrintTo(const Footprint& f, std::ostream* os) { *os << f.name; }

// The cells (i, j) of a rows x columns grid for which `set(i, j)` holds, i and j counted from
// the grid's centre cell (rows / 2, columns / 2).
template <class Set>
Footprint footprintWhere(std::string name, std::size_t rows, std::size_t columns, Set set) {
    Footprint f{std::move(name), rows, columns, Bytes(rows * columns, 0)};
    for (std::size_t j = 0; j < columns; ++j) {
        for (std::size_t i = 0; i < rows; ++i) {
            const long di = static_cast<long>(i) - static_cast<long>(rows / 2);
            const long dj = static_cast<long>(j) - static_cast<long>(columns / 2);
            f.cells[j * rows + i] = set(di, dj) ? 1 : 0;
        }
    }
    return f;
}

inline Footprint rectangle(std::size_t rows, std::size_t columns) {
    return footprintWhere("rectangle" + std::to_string(rows) + "x" + std::to_string(columns), rows, columns,
                          [](long, long) { return true; });
}
inline Footprint disk(long r) {
    const auto side = static_cast<std::size_t>(2 * r + 1);
    return footprintWhere("disk" + std::to_string(r), side, side,
                          [r](long i, long j) { return i * i + j * j <= r * r; });
}
inline Footprint diamond(long r) {
    const auto side = static_cast<std::size_t>(2 * r + 1);
    return footprintWhere("diamond" + std::to_string(r), side, side,
                          [r](long i, long j) { return std::labs(i) + std::labs(j) <= r; });
}
// A square of m + 2n cells a side with its corners cut off along diagonals n cells long.
inline Footprint octagon(long m, long n) {
    const auto side = static_cast<std::size_t>(m + 2 * n);
    const long half = static_cast<long>(side / 2), last = static_cast<long>(side) - 1;
    return footprintWhere(
        "octagon" + std::to_string(m) + "_" + std::to_string(n), side, side, [=](long i, long j) {
            const long a = i + half, b = j + half;  // from the corner
            return a + b >= n && a + (last - b) >= n && (last - a) + b >= n && (last - a) + (last - b) >= n;
        });
}
// A square and a diamond that reaches past its sides, overlaid.
inline Footprint star(long a) {
    const long reach = a + a / 2;
    const auto side = static_cast<std::size_t>(2 * reach + 1);
    return footprintWhere("star" + std::to_string(a), side, side, [=](long i, long j) {
        return (std::labs(i) <= a && std::labs(j) <= a) || std::labs(i) + std::labs(j) <= reach;
    });
}
// Cells from rows of '1' and '0', the first string the first row.
inline Footprint fromRows(std::string name, const std::vector<std::string>& rows) {
    Footprint f{std::move(name), rows.size(), rows[0].size(), Bytes(rows.size() * rows[0].size())};
    for (std::size_t i = 0; i < f.rows; ++i) {
        for (std::size_t j = 0; j < f.columns; ++j) f.cells[j * f.rows + i] = rows[i][j] == '1';
    }
    return f;
}
inline Footprint randomFootprint(std::string name, std::size_t rows, std::size_t columns, double density,
                                 std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution set(density);
    Footprint f{std::move(name), rows, columns, Bytes(rows * columns)};
    for (auto& cell : f.cells) cell = set(gen) ? 1 : 0;
    return f;
}

// One erosion (AND) or dilation (OR) of one rows x columns plane, pixel by pixel: pixel (r, c)
// combines the pixels at (r, c) + sign * (i - rows / 2, j - columns / 2) over the footprint's
// set cells (i, j), sign -1 for a dilation; a pixel outside the plane reads as `outsideSet`.
inline Bytes referenceStep(const Bytes& plane, std::size_t rows, std::size_t columns, const Footprint& f,
                           np::Morphology morphology, bool outsideSet) {
    const bool erosion = morphology == np::Morphology::erosion;
    const long sign = erosion ? 1 : -1;
    Bytes out(rows * columns);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            bool value = erosion;
            for (std::size_t j = 0; j < f.columns && value == erosion; ++j) {
                for (std::size_t i = 0; i < f.rows; ++i) {
                    if (!f.cells[j * f.rows + i]) continue;
                    const long y =
                        static_cast<long>(r) + sign * (static_cast<long>(i) - static_cast<long>(f.rows / 2));
                    const long x = static_cast<long>(c) +
                                   sign * (static_cast<long>(j) - static_cast<long>(f.columns / 2));
                    const bool inside =
                        y >= 0 && x >= 0 && y < static_cast<long>(rows) && x < static_cast<long>(columns);
                    const bool pixel =
                        inside ? plane[static_cast<std::size_t>(x) * rows + static_cast<std::size_t>(y)] != 0
                               : outsideSet;
                    if (pixel != erosion) {
                        value = !erosion;
                        break;
                    }
                }
            }
            out[c * rows + r] = value ? 1 : 0;
        }
    }
    return out;
}

// The steps over every plane of a contiguous rows x columns x planes stack, one after another.
inline Bytes referenceSteps(const Bytes& stack, std::size_t rows, std::size_t columns, std::size_t planes,
                            const std::vector<np::Morphology>& steps, const Footprint& f, bool outsideSet) {
    Bytes out(stack.size());
    const std::size_t pixels = rows * columns;
    for (std::size_t p = 0; p < planes; ++p) {
        Bytes plane(stack.begin() + static_cast<long>(p * pixels),
                    stack.begin() + static_cast<long>((p + 1) * pixels));
        for (auto& pixel : plane) pixel = pixel != 0;
        for (const np::Morphology step : steps)
            plane = referenceStep(plane, rows, columns, f, step, outsideSet);
        std::copy(plane.begin(), plane.end(), out.begin() + static_cast<long>(p * pixels));
    }
    return out;
}

// The engine over a stack whose columns lie `columnGap` bytes apart beyond the rows, the gap
// holding set bytes that are no part of the image.
inline Bytes engineSteps(const Bytes& stack, std::size_t rows, std::size_t columns, std::size_t planes,
                         const std::vector<np::Morphology>& steps, const Footprint& f,
                         const np::FootprintOptions& options, std::size_t columnGap = 0) {
    const std::size_t stride = rows + columnGap;
    Bytes strided(stride * columns * planes, 7);
    for (std::size_t k = 0; k < columns * planes; ++k) {
        std::copy(stack.begin() + static_cast<long>(k * rows),
                  stack.begin() + static_cast<long>((k + 1) * rows),
                  strided.begin() + static_cast<long>(k * stride));
    }
    Bytes out(stack.size(), 9);
    const np::ByteStack image{strided.data(), rows, columns, planes, stride, stride * columns};
    np::runFootprintSteps(steps, f.view(), image, out.data(), options);
    return out;
}

// An opening or closing of `iterations`: that many steps of one kind, then of the other.
inline std::vector<np::Morphology> repeated(std::vector<np::Morphology> kinds, std::size_t iterations) {
    std::vector<np::Morphology> steps;
    for (const np::Morphology kind : kinds) steps.insert(steps.end(), iterations, kind);
    return steps;
}

}  // namespace nbrmapc_test
