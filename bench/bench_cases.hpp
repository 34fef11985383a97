// What the benchmark runs on: the 24 tables (every class, both sizes, the three logical 3-by-3 policies) and
// the images.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/hv_array.hpp"
#include "hv/arrays.hpp"
#include "kernels/logical_3by3_policy.hpp"
#include "parallel/numeric_class_types.hpp"

namespace nbrmapc_bench {

using raskit::nbrmapc::Logical3by3Policy;

// 3-by-3 index bits: 16 is the centre, 8, 2, 128 and 32 its four direct neighbours.
inline unsigned bitCount(unsigned index) { return static_cast<unsigned>(__builtin_popcount(index)); }
inline double lifeEntry(unsigned i) {
    const unsigned neighbours = bitCount(i & ~16u);
    return (i & 16u) ? (neighbours == 2 || neighbours == 3) : neighbours == 3;
}
inline double perimeterEntry(unsigned i) {
    return (i & 16u) && !((i & 8u) && (i & 2u) && (i & 128u) && (i & 32u));
}
inline double dilateEntry(unsigned i) { return i != 0; }
inline double twoOrMoreEntry(unsigned i) { return bitCount(i) >= 2; }
// Every index its own entry, so a bit out of place changes the output; a byte
// holds the low eight bits.
inline double indexEntry(unsigned i) { return i; }
inline double byteIndexEntry(unsigned i) { return i % 256; }

struct TableCase {
    std::string name;
    hvClassID classId;
    std::uint64_t length;  // 16 or 512
    double (*entry)(unsigned index);
    // For logical 3-by-3 tables, the shortcut the module is expected to take.
    std::optional<Logical3by3Policy> policy;
};

inline const char* policyName(Logical3by3Policy policy) {
    switch (policy) {
        case Logical3by3Policy::zero: return "zero";
        case Logical3by3Policy::one: return "one";
        default: return "general";
    }
}

// Every instantiation of the lookup once: the logical 2-by-2 table, one logical
// 3-by-3 table per policy (the Game of Life has neither uniform half,
// perimeter's centre-off half is all false, dilation's centre-on half all
// true), and every numeric class with an index table of both sizes.
inline const std::vector<TableCase>& tableCases() {
    static const std::vector<TableCase> cases = [] {
        std::vector<TableCase> all = {
            {"logical-2x2", hvLOGICAL_CLASS, 16, twoOrMoreEntry, std::nullopt},
            {"logical-3x3-general", hvLOGICAL_CLASS, 512, lifeEntry, Logical3by3Policy::general},
            {"logical-3x3-zero", hvLOGICAL_CLASS, 512, perimeterEntry, Logical3by3Policy::zero},
            {"logical-3x3-one", hvLOGICAL_CLASS, 512, dilateEntry, Logical3by3Policy::one},
        };
        for (const hvClassID classId :
             {hvUINT8_CLASS, hvINT8_CLASS, hvUINT16_CLASS, hvINT16_CLASS, hvUINT32_CLASS, hvINT32_CLASS,
              hvSINGLE_CLASS, hvUINT64_CLASS, hvINT64_CLASS, hvDOUBLE_CLASS}) {
            const auto entry = hv::elementSize(classId) == 1 ? byteIndexEntry : indexEntry;
            for (const std::uint64_t length : {16u, 512u}) {
                all.push_back({hv::className(classId) + (length == 16 ? "-2x2" : "-3x3"), classId, length,
                               entry, std::nullopt});
            }
        }
        return all;
    }();
    return cases;
}

// Noise is the worst case for anything that branches on a pixel; blobs, solid
// shapes with long runs of equal pixels, are what scanned and segmented images look like.
enum class Pixels { random, blobs };

inline const char* pixelsName(Pixels pixels) { return pixels == Pixels::blobs ? "blobs" : "random"; }

struct Shape {
    std::uint64_t rows;
    std::uint64_t cols;
    Pixels pixels = Pixels::random;
    std::string name() const {
        return std::to_string(rows) + "x" + std::to_string(cols) + (pixels == Pixels::blobs ? "-blobs" : "");
    }
};

// Calls visit(ElementType<T>{}) with the C++ element type of a logical or numeric class.
template <typename Visitor>
void visitClass(hvClassID classId, Visitor&& visit) {
    if (classId == hvLOGICAL_CLASS) {
        visit(raskit::nbrmapc::ElementType<bool>{});
    } else {
        raskit::nbrmapc::visitNumericClass(classId, visit);
    }
}

// A new array from the host's create operation for the class, as the module makes its output.
inline hv::ArrayPtr makeArray(hvClassID classId, std::uint64_t rows, std::uint64_t cols) {
    const std::uint64_t dims[] = {rows, cols};
    return hv::ArrayPtr(classId == hvLOGICAL_CLASS ? hvCreateLogicalArray(2, dims)
                                                   : hvCreateNumericArray(2, dims, classId, hvREAL));
}

inline hv::ArrayPtr makeTable(const TableCase& table) {
    hv::ArrayPtr lut = makeArray(table.classId, table.length, 1);
    visitClass(table.classId, [&](auto element) {
        using T = typename decltype(element)::type;
        auto* entries = static_cast<T*>(lut->get_pdata());
        for (unsigned i = 0; i < table.length; ++i) entries[i] = static_cast<T>(table.entry(i));
    });
    return lut;
}

// About half the pixels set, at random, so that neither centre value dominates.
inline void fillRandom(bool* pixels, std::uint64_t count, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uint64_t bits = 0;
    for (std::uint64_t i = 0; i < count; ++i, bits >>= 1) {
        if (i % 64 == 0) bits = random();
        pixels[i] = bits & 1u;
    }
}

// Random filled discs of radius 4 to 60 until about 40% of the pixels are set.
inline void fillBlobs(bool* pixels, const Shape& shape, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_int_distribution<std::int64_t> radius(4, 60);
    std::uniform_int_distribution<std::int64_t> row(0, static_cast<std::int64_t>(shape.rows) - 1);
    std::uniform_int_distribution<std::int64_t> col(0, static_cast<std::int64_t>(shape.cols) - 1);
    const std::uint64_t target = shape.rows * shape.cols * 2 / 5;
    for (std::uint64_t set = 0; set < target;) {
        const std::int64_t r0 = row(random), c0 = col(random), R = radius(random);
        for (std::int64_t c = std::max<std::int64_t>(0, c0 - R);
             c <= c0 + R && c < static_cast<std::int64_t>(shape.cols); ++c) {
            for (std::int64_t r = std::max<std::int64_t>(0, r0 - R);
                 r <= r0 + R && r < static_cast<std::int64_t>(shape.rows); ++r) {
                if ((r - r0) * (r - r0) + (c - c0) * (c - c0) > R * R) continue;
                bool& p = pixels[static_cast<std::uint64_t>(c) * shape.rows + static_cast<std::uint64_t>(r)];
                set += !p;
                p = true;
            }
        }
    }
}

inline hv::ArrayPtr makeImage(const Shape& shape, std::uint64_t seed) {
    hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, shape.rows, shape.cols);
    bool* pixels = hvGetLogicals(image.get());
    if (shape.pixels == Pixels::blobs) {
        fillBlobs(pixels, shape, seed);
    } else {
        fillRandom(pixels, image->get_number_of_elements(), seed);
    }
    return image;
}

}  // namespace nbrmapc_bench
