// Test support: a test image laid out in memory the ways NumPy may hand one over, and outputs
// with guard columns that must stay untouched.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nbrmapc_passes/connected_regions.hpp"
#include "passes/regions/region_images.hpp"

namespace nbrmapc_test {

namespace np = nbrmapc::passes;

// Lays a test image out in memory with different strides and gives outputs whose stray writes can
// be seen. LaidOutImage picks an origin and two strides for the layout, fills its buffer with a
// non-pixel value, copies the pixels in and exposes them through a view. GuardedOutput lends out a
// raw pointer and stride for code to write through; afterwards image() gathers the pixels without
// the guards and guardsIntact() checks what lies between them.
enum class Layout { cOrder, paddedRows, fortranOrder, strided, rowsReversed };
inline const Layout kLayouts[] = {Layout::cOrder, Layout::paddedRows, Layout::fortranOrder, Layout::strided,
                                  Layout::rowsReversed};

inline std::string layoutName(Layout layout) {
    switch (layout) {
        case Layout::cOrder: return "C order";
        case Layout::paddedRows: return "padded rows";
        case Layout::fortranOrder: return "Fortran order";
        case Layout::strided: return "strided";
        case Layout::rowsReversed: return "rows reversed";
    }
    return "?";
}

// The image's bytes in one layout; bytes that are no pixel hold 9, which reads as set.
class LaidOutImage {
public:
    LaidOutImage(const RegionImage& image, Layout layout) {
        const auto rows = static_cast<std::ptrdiff_t>(image.rows),
                   columns = static_cast<std::ptrdiff_t>(image.columns);
        std::ptrdiff_t origin = 0, rowStride = columns, columnStride = 1;
        switch (layout) {
            case Layout::cOrder: break;
            case Layout::paddedRows: rowStride = columns + 7; break;
            case Layout::fortranOrder: rowStride = 1, columnStride = rows + 3; break;
            case Layout::strided: rowStride = 2 * columns + 5, columnStride = 2; break;
            // Row 0 sits last in memory and the stride walks backwards. For 3 rows of 4 columns
            // the origin is 8 and the stride -4, so rows 0, 1 and 2 start at 8, 4 and 0.
            case Layout::rowsReversed: rowStride = -columns, origin = (rows - 1) * columns; break;
        }
        // An upper bound on the bytes the layout reaches, not the exact extent. A strided 3 by 4
        // image has row stride 13 and column stride 2, which gives 39 + 8 = 47 bytes, while its
        // last pixel is at 2 * 13 + 3 * 2 = 32. The absolute value is for the reversed layout,
        // whose stride is negative.
        const std::ptrdiff_t span = std::max<std::ptrdiff_t>(rows * std::abs(rowStride), 1) +
                                    std::max<std::ptrdiff_t>(columns * columnStride, 1);
        memory_.assign(static_cast<std::size_t>(span), 9);
        for (std::ptrdiff_t r = 0; r < rows; ++r) {
            for (std::ptrdiff_t c = 0; c < columns; ++c) {
                memory_[static_cast<std::size_t>(origin + r * rowStride + c * columnStride)] =
                    image.at(static_cast<std::size_t>(r), static_cast<std::size_t>(c));
            }
        }
        // The view points into memory_ at pixel (0, 0), so it is good only while this object lives
        // and memory_ is not resized.
        view_ = {memory_.data() + origin, image.rows, image.columns, rowStride, columnStride};
    }
    const np::ByteImage& view() const { return view_; }

private:
    std::vector<std::uint8_t> memory_;
    np::ByteImage view_{};
};

// An output of rows x columns with two guard columns after each row; its pixels start as `fill`.
template <class Pixel>
class GuardedOutput {
public:
    static constexpr Pixel kGuard = 77;
    // The one extra element at the end is a further guard, and it gives guardsIntact() a last
    // element to read even with no rows. For 2 rows of 3 columns there are 11 elements, with
    // guards at 3, 4, 8, 9 and 10. By default the pixels hold the guard value too.
    GuardedOutput(std::size_t rows, std::size_t columns, Pixel fill = kGuard)
        : rows_(rows), columns_(columns), memory_(rows * (columns + 2) + 1, kGuard) {
        for (std::size_t r = 0; r < rows; ++r) {
            std::fill_n(memory_.begin() + static_cast<std::ptrdiff_t>(r * (columns + 2)), columns, fill);
        }
    }
    Pixel* data() { return memory_.data(); }
    std::ptrdiff_t rowStride() const { return static_cast<std::ptrdiff_t>(columns_ + 2); }
    std::vector<Pixel> image() const {
        std::vector<Pixel> out;
        for (std::size_t r = 0; r < rows_; ++r) {
            const auto row = memory_.begin() + static_cast<std::ptrdiff_t>(r * (columns_ + 2));
            out.insert(out.end(), row, row + static_cast<std::ptrdiff_t>(columns_));
        }
        return out;
    }
    bool guardsIntact() const {
        for (std::size_t r = 0; r < rows_; ++r) {
            for (std::size_t c = columns_; c < columns_ + 2; ++c) {
                if (memory_[r * (columns_ + 2) + c] != kGuard) return false;
            }
        }
        return memory_.back() == kGuard;
    }

private:
    std::size_t rows_, columns_;
    std::vector<Pixel> memory_;
};

}  // namespace nbrmapc_test
