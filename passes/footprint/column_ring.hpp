// Padded packed columns of one band, and the rings of them a streamed step keeps in reach.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nbrmapc::passes {

// The columns of a band's plane, rows [planeBegin, planeBegin + planeRows) of the image. The
// kernels see `words` words of rows (whole blocks of vectors); `padAbove` words before them (whole
// blocks too) and `padBelow` after hold the outside, so that a column shifted by up to the steps'
// longest shift reads only its own memory. The bits past the plane's last row hold the outside.
struct ColumnShape {
    std::size_t planeBegin = 0;
    std::size_t planeRows = 0;
    std::size_t planeWords = 0;
    std::size_t words = 0;
    std::size_t padAbove = 0;
    std::size_t padBelow = 0;
    std::uint64_t fill = 0;  // a word of the outside

    ColumnShape() = default;
    ColumnShape(std::size_t begin, std::size_t rows, std::size_t block, std::size_t longestShift,
                bool outsideSet)
        : planeBegin(begin),
          planeRows(rows),
          planeWords((rows + 63) / 64),
          words((planeWords + block - 1) / block * block),
          padAbove((longestShift / 64 + 2 + block - 1) / block * block),
          padBelow(longestShift / 64 + 2),
          fill(outsideSet ? ~std::uint64_t{0} : 0) {}

    std::size_t stride() const { return padAbove + words + padBelow; }

    // The outside back past the plane's last row, where a kernel wrote the words beyond it.
    void restoreOutside(std::uint64_t* column) const {
        if (const std::size_t bits = planeRows % 64) {
            const std::uint64_t rows = (std::uint64_t{1} << bits) - 1;
            column[planeWords - 1] = (column[planeWords - 1] & rows) | (fill & ~rows);
        }
        std::fill(column + planeWords, column + words, fill);
    }
    void fillOutside(std::uint64_t* column) const { std::fill(column, column + words, fill); }
};

// One thread's memory for its tasks' columns, kept from task to task and grown as needed.
class ColumnArena {
public:
    // Room for `columns` padded columns of `shape`, every word of it the outside.
    void reset(const ColumnShape& shape, std::size_t columns) {
        stride_ = shape.stride();
        padAbove_ = shape.padAbove;
        if (words_.size() < columns * stride_) words_.resize(columns * stride_);
        std::fill(words_.begin(), words_.begin() + static_cast<std::ptrdiff_t>(columns * stride_),
                  shape.fill);
        taken_ = 0;
    }
    // The next `columns` columns, as a pointer to the first one's first word of rows.
    std::uint64_t* take(std::size_t columns) {
        std::uint64_t* first = words_.data() + taken_ * stride_ + padAbove_;
        taken_ += columns;
        return first;
    }
    std::size_t stride() const { return stride_; }

private:
    std::vector<std::uint64_t> words_;
    std::size_t stride_ = 0, padAbove_ = 0, taken_ = 0;
};

// The last `span` columns of a stream, column x (from `first` on) in slot (x - first) % span.
class ColumnRing {
public:
    ColumnRing() = default;
    ColumnRing(ColumnArena& arena, std::size_t span, std::ptrdiff_t first)
        : slots_(arena.take(span)), span_(span), stride_(arena.stride()), first_(first) {}

    std::uint64_t* column(std::ptrdiff_t x) const {
        return slots_ + static_cast<std::size_t>(x - first_) % span_ * stride_;
    }
    std::ptrdiff_t first() const { return first_; }

private:
    std::uint64_t* slots_ = nullptr;
    std::size_t span_ = 1, stride_ = 0;
    std::ptrdiff_t first_ = 0;
};

}  // namespace nbrmapc::passes
