// Test support: byte images packed into planes of bits and back, and one plug-in pass as the reference.
#pragma once

#include <cstdint>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"
#include "support/module_under_test.hpp"

namespace nbrmapc_test {

// A plane and the words it lives in. Padding words and bits are filled with
// `padding`, so a kernel that reads them as pixels shows it.
struct OwnedPlane {
    std::vector<std::uint64_t> words;
    std::size_t rows;
    std::size_t columns;
    std::size_t wordsPerColumn;

    OwnedPlane(std::size_t rows_, std::size_t columns_, std::size_t extraWords, std::uint64_t padding)
        : words(columns_ * ((rows_ + 63) / 64 + extraWords), padding),
          rows(rows_),
          columns(columns_),
          wordsPerColumn((rows_ + 63) / 64 + extraWords) {}

    nbrmapc::passes::PackedPlane view() { return {words.data(), rows, columns, wordsPerColumn}; }
    nbrmapc::passes::ConstPackedPlane constView() const {
        return {words.data(), rows, columns, wordsPerColumn};
    }

    bool bit(std::size_t r, std::size_t c) const {
        return (words[c * wordsPerColumn + r / 64] >> r % 64 & 1) != 0;
    }
    void set(std::size_t r, std::size_t c, bool on) {
        std::uint64_t& w = words[c * wordsPerColumn + r / 64];
        w = (w & ~(std::uint64_t{1} << r % 64)) | std::uint64_t{on} << r % 64;
    }
};

// Column-major bytes (any non-zero byte set) into a plane whose padding holds `padding`.
inline OwnedPlane pack(const std::vector<std::uint8_t>& image, std::size_t rows, std::size_t columns,
                       std::size_t extraWords = 0, std::uint64_t padding = 0) {
    OwnedPlane plane(rows, columns, extraWords, padding);
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 0; r < rows; ++r) plane.set(r, c, image[c * rows + r] != 0);
    }
    return plane;
}

// The plane's pixels as logical bytes 0 and 1, padding left out.
inline std::vector<std::uint8_t> unpack(const OwnedPlane& plane) {
    std::vector<std::uint8_t> image(plane.rows * plane.columns);
    for (std::size_t c = 0; c < plane.columns; ++c) {
        for (std::size_t r = 0; r < plane.rows; ++r) image[c * plane.rows + r] = plane.bit(r, c);
    }
    return image;
}

// One call of the plug-in with a logical table: the definition of one pass.
inline std::vector<std::uint8_t> pluginPass(const std::vector<std::uint8_t>& image, std::uint64_t rows,
                                            std::uint64_t columns, const std::vector<std::uint8_t>& table) {
    const hv::ArrayPtr in = makeArray(hvLOGICAL_CLASS, {rows, columns}, image);
    const hv::ArrayPtr lut = makeArray(hvLOGICAL_CLASS, {table.size(), 1}, table);
    return bytesOf(*moduleUnderTest().call(1, {in.get(), lut.get()})[0]);
}

// The same pass with every pixel outside the image set: the plug-in's pass over
// the image framed by one set row and column on each side, cropped.
inline std::vector<std::uint8_t> pluginPassOutsideSet(const std::vector<std::uint8_t>& image,
                                                      std::uint64_t rows, std::uint64_t columns,
                                                      const std::vector<std::uint8_t>& table) {
    const std::uint64_t framedRows = rows + 2;
    std::vector<std::uint8_t> framed(framedRows * (columns + 2), 1);
    for (std::uint64_t c = 0; c < columns; ++c) {
        for (std::uint64_t r = 0; r < rows; ++r) framed[(c + 1) * framedRows + r + 1] = image[c * rows + r];
    }
    const std::vector<std::uint8_t> result = pluginPass(framed, framedRows, columns + 2, table);
    std::vector<std::uint8_t> cropped(rows * columns);
    for (std::uint64_t c = 0; c < columns; ++c) {
        for (std::uint64_t r = 0; r < rows; ++r) cropped[c * rows + r] = result[(c + 1) * framedRows + r + 1];
    }
    return cropped;
}

}  // namespace nbrmapc_test
