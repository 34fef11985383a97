// What each functor instantiation hands the vector kernels: its kernel, its table, its rows and columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/column_kernels.hpp"
#include "kernels/neighbourhood_index.hpp"
#include "kernels/pixel_policies.hpp"

namespace raskit::nbrmapc {

template <typename Algo>
constexpr bool kIs2by2 = std::is_same_v<IndexPolicy<Algo>, Algo2by2>;

// Entry widths 1, 2, 4 and 8 bytes as 0 to 3.
template <typename T>
constexpr unsigned kWidthClass = sizeof(T) == 1   ? 0
                                 : sizeof(T) == 2 ? 1
                                 : sizeof(T) == 4 ? 2
                                                  : 3;

// Logical 3-by-3 tables have kernels that walk all the interior columns of a
// piece together (ColumnsKernel); the others take one column at a time.
template <typename T, typename Algo>
constexpr bool kOverColumns = std::is_same_v<T, bool> && !kIs2by2<Algo>;

// The kernel of one instantiation. Numeric entries are copied as bytes, so
// every type of one width shares a kernel. Algo3by3One takes the general
// logical kernel: its table has every centre-on bit set (VectorTable below).
template <typename T, typename Algo>
auto vectorKernel(const ColumnKernels& kernels) {
    if constexpr (std::is_same_v<Algo, Algo3by3Zero>) {
        return kernels.logical3by3Zero;
    } else if constexpr (kIs2by2<Algo>) {
        return kernels.entries2by2[kWidthClass<T>];
    } else if constexpr (std::is_same_v<T, bool>) {
        return kernels.logical3by3;
    } else {
        return kernels.entries3by3[kWidthClass<T>];
    }
}

// The table as the kernel reads it, made once per piece: a logical 3-by-3
// table as 512 bits, a 16-entry table of one-byte entries as its 16 bytes
// (a logical one as 0 and 1), a table of wider entries as byte planes (byte j
// of entry i at j * entries + i), and a 512-entry table of one-byte entries
// as it is.
template <typename T, typename Algo>
class VectorTable {
    static constexpr std::size_t kEntries = kIs2by2<Algo> ? 16 : 512;
    static constexpr bool kBits = std::is_same_v<T, bool> && !kIs2by2<Algo>;
    static constexpr bool kBytes = sizeof(T) == 1 && kIs2by2<Algo>;
    static constexpr bool kPlanes = sizeof(T) > 1;
    static constexpr std::size_t kPreparedBytes = kBits     ? 64
                                                  : kBytes  ? 16
                                                  : kPlanes ? kEntries * sizeof(T)
                                                            : 1;

public:
    explicit VectorTable(const T* table) : raw(table) {
        const auto* const bytes = reinterpret_cast<const std::uint8_t*>(table);
        if constexpr (kBits) {
            // Made for every piece, so without a branch on the entries: a
            // mispredicted branch per entry cost more than a small image's kernel.
            for (unsigned byte = 0; byte < 64; ++byte) {
                unsigned bits = 0;
                for (unsigned b = 0; b < 8; ++b) {
                    const unsigned i = 8 * byte + b;
                    // Algo3by3One stores 1 at every centre-on pixel whatever its entry says.
                    const bool on = (bytes[i] != 0) | (std::is_same_v<Algo, Algo3by3One> && (i & 16) != 0);
                    bits |= static_cast<unsigned>(on) << b;
                }
                prepared[byte] = static_cast<std::uint8_t>(bits);
            }
        } else if constexpr (kBytes) {
            for (unsigned i = 0; i < 16; ++i) {
                prepared[i] = std::is_same_v<T, bool> ? (bytes[i] != 0 ? 1 : 0) : bytes[i];
            }
        } else if constexpr (kPlanes) {
            for (std::size_t i = 0; i < kEntries; ++i) {
                for (std::size_t j = 0; j < sizeof(T); ++j)
                    prepared[j * kEntries + i] = bytes[i * sizeof(T) + j];
            }
        }
    }

    const void* data() const {
        if constexpr (kBits || kBytes || kPlanes) return prepared;
        return raw;
    }

private:
    const T* raw;
    alignas(64) std::uint8_t prepared[kPreparedBytes] = {};
};

// The rows [begin, end) of a column whose neighbourhoods lie wholly inside the
// image, empty for a column at the image's edge: the vector kernels need no
// border tests, and the border goes through computeIndex.
struct InteriorRows {
    std::uint64_t begin;
    std::uint64_t end;
};

// The rows of any column whose 3-by-3 neighbourhoods lie inside the image's
// rows; for logical 3-by-3 tables the columns beside the image are read as
// clear, so every column has them.
inline InteriorRows rowsBetweenBorders(std::uint64_t M) {
    if (M < 3) return {0, 0};
    return {1, M - 1};
}

template <typename Algo>
InteriorRows interiorRows(std::uint64_t M, std::uint64_t N, std::uint64_t col) {
    if constexpr (kIs2by2<Algo>) {
        // The 2-by-2 neighbourhood reaches only down and right.
        if (col + 1 == N || M < 2) return {0, 0};
        return {0, M - 1};
    } else {
        if (col == 0 || col + 1 == N) return {0, 0};
        return rowsBetweenBorders(M);
    }
}

}  // namespace raskit::nbrmapc
