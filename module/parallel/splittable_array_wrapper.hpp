// A TBB range over a run of whole columns of one host array.
#pragma once

#include <cstdint>

#include <tbb/blocked_range.h>  // tbb::split

#include "host/hv_array.hpp"

namespace rkit {

// A piece of a column-major array: columns [firstColumn(), firstColumn() + cols).
// Whole columns are one contiguous block, so a piece is walked linearly from
// pieceBegin. A plain value: copied and split freely, owning nothing.
template <typename T>
class SplittableArrayWrapper {
public:
    SplittableArrayWrapper(const hvArray* hostArray, std::uint64_t grain)
        : array(hostArray),
          base(static_cast<T*>(hostArray->get_pdata())),
          pieceBegin(base),
          numel(hostArray->get_number_of_elements()),
          rows(hostArray->get_dimensions()[0]),
          cols(hvGetN(hostArray)),
          grainSize(grain) {}

    SplittableArrayWrapper(const SplittableArrayWrapper&) = default;

    // Moves the upper half of source's columns here; with an odd count the
    // extra column stays with the source.
    SplittableArrayWrapper(SplittableArrayWrapper& source, tbb::split)
        : array(source.array),
          base(source.base),
          pieceBegin(nullptr),
          numel(0),
          rows(source.rows),
          cols(source.cols >> 1),
          grainSize(source.grainSize) {
        source.cols -= cols;
        pieceBegin = source.pieceBegin + source.rows * source.cols;
        numel = rows * cols;
        source.numel -= numel;
    }

    bool empty() const { return numel == 0; }

    // Both sides of a split keep at least grainSize elements and one column.
    bool is_divisible() const {
        const std::uint64_t upper = rows * (cols >> 1);
        return upper >= grainSize && numel - upper >= grainSize && upper >= rows && numel - upper >= rows;
    }

    // The piece's first column within the whole array.
    std::uint64_t firstColumn() const {
        if (rows == 0) return 0;
        const T* const data = static_cast<const T*>(array->get_pdata());
        return static_cast<std::uint64_t>(pieceBegin - data) / rows;
    }

    const hvArray* array;
    T* base;        // element 0 of the whole array
    T* pieceBegin;  // first element of this piece, at the start of a column
    std::uint64_t numel;
    std::uint64_t rows;  // of the whole array
    std::uint64_t cols;  // of this piece
    std::uint64_t grainSize;
};

}  // namespace rkit
