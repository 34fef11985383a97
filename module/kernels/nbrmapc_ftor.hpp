// The body of the parallel loop: fills the output elements of one piece of columns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "host/hv_array.hpp"
#include "kernels/column_kernels.hpp"
#include "kernels/lookup_entry.hpp"
#include "kernels/pixel_policies.hpp"
#include "kernels/vector_path.hpp"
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

    // Visits the piece column by column. Rows and columns are those of the
    // whole image, so a pixel's value never depends on where the piece was cut:
    // edge columns read their neighbours from the adjacent pieces. Within a
    // column the rows whose neighbourhoods lie inside the image go to the
    // vector kernel (for logical 3-by-3 tables, those of all the piece's
    // columns in one call, the image's first and last column included); the
    // border rows, the image's edge columns for other tables, columns too
    // short for a vector, and every pixel on a CPU without vectors go pixel
    // by pixel through computeIndex.
    void operator()(const LookupPieces<T>& piece) const {
        const rkit::SplittableArrayWrapper<bool>& in = piece.first;
        const std::uint64_t firstCol = in.firstColumn();
        const std::uint64_t endCol = firstCol + in.cols;

        const T* const table = static_cast<const T*>(lut->get_pdata());
        // The image's rows, which are the piece's rows too: a piece is whole columns.
        const std::uint64_t M = in.array->get_dimensions()[0];
        const std::uint64_t N = hvGetN(in.array);
        const auto* const image = reinterpret_cast<const std::uint8_t*>(hvGetLogicals(in.array));

        const VectorTable<T, Algo> vectorTable(table);
        const auto kernel = vectorKernel<T, Algo>(columnKernels());

        T* const out = piece.second.pieceBegin;
        const auto* const centre = reinterpret_cast<const std::uint8_t*>(in.pieceBegin);
        if constexpr (kOverColumns<T, Algo>) {
            // All the piece's columns go to the kernel together, the image's
            // edge columns too (it reads the columns beyond them as clear);
            // their border rows go pixel by pixel.
            const InteriorRows interior = rowsBetweenBorders(M);
            const bool vectors = kernel != nullptr && interior.end - interior.begin >= kMinVectorRows;
            for (std::uint64_t col = firstCol; col != endCol; ++col) {
                const std::uint64_t k = col - firstCol;
                const Pixels pixels{table, image, M, N, col, out + k * M, centre + k * M};
                if (vectors) {
                    storeRows(pixels, 0, interior.begin);
                    storeRows(pixels, interior.end, M);
                } else {
                    storeRows(pixels, 0, M);
                }
            }
            if (vectors) {
                kernel(
                    {{image + firstCol * M, M, interior.begin, interior.end, vectorTable.data(), table, out},
                     in.cols,
                     firstCol == 0,
                     endCol == N});
            }
        } else {
            for (std::uint64_t col = firstCol; col != endCol; ++col) {
                const std::uint64_t k = col - firstCol;
                const Pixels pixels{table, image, M, N, col, out + k * M, centre + k * M};
                const InteriorRows interior = interiorRows<Algo>(M, N, col);
                if (kernel == nullptr || interior.end - interior.begin < kMinVectorRows) {
                    storeRows(pixels, 0, M);
                    continue;
                }
                storeRows(pixels, 0, interior.begin);
                kernel({image + col * M, M, interior.begin, interior.end, vectorTable.data(), table,
                        pixels.out});
                storeRows(pixels, interior.end, M);
            }
        }
    }

private:
    // One column as the pixel-by-pixel path sees it: out and centre point at row 0.
    struct Pixels {
        const T* table;
        const std::uint8_t* image;
        std::uint64_t M;
        std::uint64_t N;
        std::uint64_t col;
        T* out;
        const std::uint8_t* centre;
    };

    static void storeRows(const Pixels& p, std::uint64_t begin, std::uint64_t end) {
        for (std::uint64_t row = begin; row != end; ++row) {
            storePixel(p.out + row, p.centre[row], p.table, p.image, p.M, p.N, row, p.col);
        }
    }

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
