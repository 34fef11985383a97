// The whole lookup through the loader: every class and both tables against the reference, on any thread
// count.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "support/case_names.hpp"
#include "support/element_types.hpp"
#include "support/module_under_test.hpp"
#include "support/random_bytes.hpp"
#include "support/reference_lookup.hpp"

namespace {

using nbrmapc_test::bytesOf;
using nbrmapc_test::kClassOf;
using nbrmapc_test::makeArray;
using nbrmapc_test::moduleUnderTest;
using Shape = std::vector<std::uint64_t>;

// Runs complete lookups through the loaded module and compares the output bytes with a plain
// reference lookup. Images and tables come from seeded random bytes, so a failing combination can
// be repeated exactly. One typed suite varies shape, table length and kind of table, and another
// repeats one large image under different thread limits. The last suite fills a whole table with
// one delicate bit pattern, so the expected output is known without the reference.
std::uint64_t pixelsOf(const Shape& dims) {
    std::uint64_t n = 1;
    for (const std::uint64_t d : dims) n *= d;
    return n;
}

// The centre pixel has weight 16 in a 3-by-3 index: 48 is 32 + 16 and has it on, while 15 has it
// off.
bool centreOn(unsigned index) { return (index & 16u) != 0; }

// Random tables of each kind a logical 3-by-3 lookup tells apart: arbitrary,
// all centre-off entries false, and all centre-on entries true.
enum class TableKind { arbitrary, centreOffFalse, centreOnTrue };

// The kind matters only for logical tables; other element types get random bytes whatever is
// asked. With 16 entries no index reaches 16, so for a logical table centreOffFalse clears the
// whole of it and centreOnTrue changes nothing.
template <typename T>
std::vector<std::uint8_t> randomTable(std::uint64_t length, TableKind kind, std::uint32_t seed) {
    // An ordinary if, so the code below must compile for each element type although only bool
    // reaches it.
    if (!std::is_same_v<T, bool>) return nbrmapc_test::randomBytes(length * sizeof(T), seed);
    std::vector<std::uint8_t> lut = nbrmapc_test::randomImage(length, seed);
    for (unsigned i = 0; i < length; ++i) {
        if (kind == TableKind::centreOffFalse && !centreOn(i)) lut[i] = 0;
        // Only zero entries are replaced; other bytes already count as true and keep their varied
        // values.
        if (kind == TableKind::centreOnTrue && centreOn(i) && lut[i] == 0) lut[i] = 255;
    }
    return lut;
}

// Runs the module on the image and table and compares with the reference, bit for bit.
template <typename T>
void expectReference(const Shape& dims, const std::vector<std::uint8_t>& pixels,
                     const std::vector<std::uint8_t>& lutBytes) {
    // The length is derived from the bytes, so these must be a whole number of elements: 2048
    // bytes of a 4-byte type are 512 entries.
    const std::uint64_t lutLength = lutBytes.size() / sizeof(T);
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, dims, pixels);
    const hv::ArrayPtr lut = makeArray(kClassOf<T>, {1, lutLength}, lutBytes);
    const std::vector<hv::ArrayPtr> out = moduleUnderTest().call(1, {image.get(), lut.get()});
    // A failed assertion leaves only this helper, so the calling test goes on to its next
    // combination.
    ASSERT_EQ(out[0]->get_class_id(), kClassOf<T>);
    // The first dimension gives the rows and the others are folded into columns: {5, 4, 3} has 60
    // pixels and becomes 5 by 12. It must not be zero, since it divides the pixel count.
    const std::uint64_t M = dims[0];
    // Bytes are compared, not values, because random floating-point entries may be NaN, which is
    // unequal even to itself.
    ASSERT_EQ(bytesOf(*out[0]), nbrmapc_test::referenceLookup(pixels, M, pixelsOf(dims) / M, lutBytes,
                                                              lutLength, std::is_same_v<T, bool>));
}

// One pixel, one row, one column, N-d images (columns are all further
// dimensions), and sizes that the loop cuts into many pieces.
const std::vector<Shape> kShapes = {{1, 1},       {1, 37},    {41, 1},   {7, 9},     {5, 4, 3},
                                    {2, 3, 2, 2}, {300, 700}, {3, 7000}, {1, 25000}, {25000, 1}};

template <typename T>
class ModuleLookup : public ::testing::Test {};
TYPED_TEST_SUITE(ModuleLookup, nbrmapc_test::ElementTypes);

TYPED_TEST(ModuleLookup, MatchesTheReferenceOnEveryShapeAndTable) {
    using T = TypeParam;
    // Each image and table takes the next seed. A shape uses seven, one for the image and six for
    // its tables, so the first has 100 to 106 and the second starts at 107.
    std::uint32_t seed = 100;
    for (const Shape& dims : kShapes) {
        const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(pixelsOf(dims), seed++);
        for (const std::uint64_t length : {16u, 512u}) {
            for (const TableKind kind :
                 {TableKind::arbitrary, TableKind::centreOffFalse, TableKind::centreOnTrue}) {
                // Names the combination in the message of an assertion that fails inside the
                // helper.
                SCOPED_TRACE(::testing::Message()
                             << "shape " << ::testing::PrintToString(dims) << ", " << length
                             << " entries, table kind " << static_cast<int>(kind));
                expectReference<T>(dims, pixels, randomTable<T>(length, kind, seed++));
            }
        }
    }
}

// The pieces run on however many threads the scheduler has.
TYPED_TEST(ModuleLookup, IsTheSameForEveryThreadCount) {
    using T = TypeParam;
    const Shape dims = {300, 700};
    const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(pixelsOf(dims), 5);
    for (const std::size_t threads : {1u, 2u, 8u}) {
        // The limit lasts for one round of the loop. The smallest limit in force wins, so one kept
        // from the round with 1 thread would also hold back the later ones.
        const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
        for (const std::uint64_t length : {16u, 512u}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, " << length << " entries");
            // The seed is fixed, so each thread count meets the same table, and equality with the
            // reference makes the results equal to one another.
            expectReference<T>(dims, pixels, randomTable<T>(length, TableKind::arbitrary, 9));
        }
    }
}

// Entries that a conversion on the way would change.
struct SpecialValue {
    const char* name;
    hvClassID classId;
    std::uint64_t bits;  // the entry's bytes, as the low bytes of this value
    // Element width in bytes; it must match classId, as it sets both the table's size and the step
    // through the output.
    std::uint64_t size;
    friend void PrintTo(const SpecialValue& c, std::ostream* os) { *os << c.name; }
};

class SpecialEntries : public ::testing::TestWithParam<SpecialValue> {};

TEST_P(SpecialEntries, ArriveUnchanged) {
    const SpecialValue& c = GetParam();
    const Shape dims = {30, 40};
    const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(pixelsOf(dims), 21);
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, dims, pixels);
    for (const std::uint64_t length : {16u, 512u}) {
        std::vector<std::uint8_t> lutBytes(length * c.size);
        // Copies the first bytes in memory, which are the low ones on a little-endian machine:
        // 0x7f800001 with size 4 is stored as 01 00 80 7f. All entries are alike, so it does not
        // matter which one a pixel selects.
        for (std::uint64_t i = 0; i < length; ++i) std::memcpy(&lutBytes[i * c.size], &c.bits, c.size);
        const hv::ArrayPtr lut = makeArray(c.classId, {length, 1}, lutBytes);
        const std::vector<hv::ArrayPtr> out = moduleUnderTest().call(1, {image.get(), lut.get()});
        const std::vector<std::uint8_t> got = bytesOf(*out[0]);
        for (std::uint64_t k = 0; k < pixelsOf(dims); ++k) {
            // Cleared for each element, so the bytes above a narrow type are zero, as they are in
            // bits.
            std::uint64_t element = 0;
            std::memcpy(&element, &got[k * c.size], c.size);
            // An integer comparison tells NaN payloads apart and negative zero from zero, which a
            // floating-point one would not.
            ASSERT_EQ(element, c.bits) << "element " << k << ", " << length << " entries";
        }
    }
}

// Each value is one that a detour through another type can damage: 2^53 + 1 rounds to 2^53 in a
// double, and a signalling NaN may come back quiet.
INSTANTIATE_TEST_SUITE_P(
    Table, SpecialEntries,
    ::testing::Values(SpecialValue{"DoubleSignallingNaN", hvDOUBLE_CLASS, 0x7ff0000000000001, 8},
                      SpecialValue{"DoubleQuietNaNPayload", hvDOUBLE_CLASS, 0x7ff8deadbeef0001, 8},
                      SpecialValue{"DoubleNegativeNaN", hvDOUBLE_CLASS, 0xfff8000000000123, 8},
                      SpecialValue{"DoubleNegativeZero", hvDOUBLE_CLASS, 0x8000000000000000, 8},
                      SpecialValue{"DoubleInfinity", hvDOUBLE_CLASS, 0x7ff0000000000000, 8},
                      SpecialValue{"SingleSignallingNaN", hvSINGLE_CLASS, 0x7f800001, 4},
                      SpecialValue{"SingleQuietNaNPayload", hvSINGLE_CLASS, 0x7fc12345, 4},
                      SpecialValue{"SingleNegativeZero", hvSINGLE_CLASS, 0x80000000, 4},
                      SpecialValue{"Int8Lowest", hvINT8_CLASS, 0x80, 1},
                      SpecialValue{"Int64Beyond2To53", hvINT64_CLASS, (1ull << 53) + 1, 8},
                      SpecialValue{"Int64Lowest", hvINT64_CLASS, 0x8000000000000000, 8},
                      SpecialValue{"UInt64Largest", hvUINT64_CLASS, 0xffffffffffffffff, 8},
                      SpecialValue{"UInt32Largest", hvUINT32_CLASS, 0xffffffff, 4}),
    nbrmapc_test::caseName<SpecialValue>);

}  // namespace
