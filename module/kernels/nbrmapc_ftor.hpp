// The body of the parallel loop: fills the output elements of one piece of columns.
#pragma once

#include <cstdint>
#include <type_traits>

#include "host/hv_array.hpp"
#include "kernels/lookup_entry.hpp"
#include "kernels/pixel_policies.hpp"
#include "parallel/splittable_array_wrapper.hpp"
#include "parallel/splittable_pair.hpp"

namespace raskit::nbrmapc {

template <typename T>
using LookupPieces =
    rkit::SplittablePair<rkit::SplittableArrayWrapper<bool>, rkit::SplittableArrayWrapper<T>>;

// Borrows the three arrays; copies of it (one per task) all behave alike.
template <typename T, typename Algo>
class NbrmapcFtor {
    static_assert(kIsSupportedCombination<T, Algo>, "the shortcut policies exist for logical tables only");
    using Index = IndexPolicy<Algo>;

public:
    NbrmapcFtor(hvArray* outputArray, const hvArray* inputArray, const hvArray* lutArray)
        : output(outputArray), input(inputArray), lut(lutArray) {}

    // Visits the piece's pixels in storage order. Rows and columns are those
    // of the whole image, so a pixel's index never depends on where the piece
    // was cut: edge columns read their neighbours from the adjacent pieces.
    void operator()(const LookupPieces<T>& piece) const {
        const rkit::SplittableArrayWrapper<bool>& in = piece.first;
        const std::uint64_t rows = in.rows;
        const std::uint64_t firstCol = in.firstColumn();
        const std::uint64_t endCol = firstCol + in.cols;

        const T* const table = static_cast<const T*>(lut->get_pdata());
        const std::uint64_t M = in.array->get_dimensions()[0];
        const std::uint64_t N = hvGetN(in.array);
        const auto* const image = reinterpret_cast<const std::uint8_t*>(hvGetLogicals(in.array));

        T* out = piece.second.pieceBegin;
        const auto* centre = reinterpret_cast<const std::uint8_t*>(in.pieceBegin);
        for (std::uint64_t col = firstCol; col != endCol; ++col) {
            for (std::uint64_t row = 0; row != rows; ++row, ++out, ++centre) {
                storePixel(out, *centre, table, image, M, N, row, col);
            }
        }
    }

private:
    // The per-pixel policy: the shortcuts decide from the centre byte alone
    // where the table's half for that centre value is uniform.
    static void storePixel(T* out, std::uint8_t centre, const T* table, const std::uint8_t* image,
                           std::uint64_t M, std::uint64_t N, std::uint64_t row, std::uint64_t col) {
        if constexpr (std::is_same_v<Algo, Algo3by3Zero>) {
            if (centre != 0) *out = lookupEntry<T, Index>(table, image, M, N, row, col);
        } else if constexpr (std::is_same_v<Algo, Algo3by3One>) {
            *out = centre != 0 ? true : lookupEntry<T, Index>(table, image, M, N, row, col);
        } else {
            static_cast<void>(centre);
            *out = lookupEntry<T, Index>(table, image, M, N, row, col);
        }
    }

    // What the body was built for. A call reaches the image and the output
    // through its piece, and reads only the table from here.
    hvArray* output;
    const hvArray* input;
    const hvArray* lut;
};

}  // namespace raskit::nbrmapc
