// Tests of the array handle and of libhv's create, borrow and destroy operations.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "support/case_names.hpp"
#include "support/host_arrays.hpp"
#include "thrown_error.hpp"

namespace {
// Only ever goes up; tests compare it before and after a call and never rely on its absolute
// value.
int outOfLineClassLookups = 0;
}

// Both paths of get_class_id() answer the same id in this host, so the only way
// to see which one was taken is to count the out-of-line calls. This definition
// interposes on libhv's and forwards to it, so the answer is still libhv's own.
hvClassID hvArray::_get_class_id_non_trivial() const {
    // Counts direct calls as well as those made through get_class_id().
    ++outOfLineClassLookups;
    using Lookup = hvClassID (*)(const hvArray*);
    // RTLD_NEXT finds the next definition after this one in the search order, which is libhv's; a
    // plain lookup could return this function and recurse without end. The string is the mangled
    // name of this very method, so both must change together. Being static, the lookup runs once.
    static const auto real =
        reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "_ZNK7hvArray25_get_class_id_non_trivialEv"));
    // The method is called as a plain function with this as its first argument. If the symbol is
    // not found, the unknown class comes back instead of a jump through a null pointer.
    return real != nullptr ? real(this) : hvUNKNOWN_CLASS;
}

namespace {

using nbrmapc_test::dimensionsOf;
using nbrmapc_test::makeArray;
using Dims = std::vector<std::uint64_t>;
// The largest dimension an array can be asked for; times 2 it already wraps.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The power must lie between 0 and 63, as shifting a 64-bit value by 64 or more is undefined.
constexpr std::uint64_t kTwoTo(int power) { return std::uint64_t{1} << power; }

// Leaves a freed block of the given size full of non-zero bytes, so an allocator
// that does not zero would likely hand those bytes to the next array.
void dirtyFreedBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 0xA5, bytes);
    asm volatile("" : : "r"(block) : "memory");  // keeps the compiler from dropping the dead store
    std::free(block);
}

// ---- Shapes ---------------------------------------------------------------------------------

struct ShapeCase {
    // Used as part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    // The dimensions as passed to the create call, possibly fewer than two.
    Dims requested;
    // The dimensions the handle must report, which are at least two.
    Dims expected;
    std::uint64_t numel;
    // The product of all dimensions after the first, as hvGetN gives it: 3 * 4 = 12 for 2 by 3 by
    // 4.
    std::uint64_t columns;
    // GoogleTest finds this by its name and prints the case name instead of the raw bytes.
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

// Missing dimensions are filled with 1, so {5} becomes 5 by 1 and an empty list becomes 1 by 1.
// Rows and columns are counted apart: {0, 4} has no elements but still 4 columns, while {2, 3, 0,
// 5} has 3 * 0 * 5 = 0 columns.
const ShapeCase kShapes[] = {
    {"NoDimensionsIsOneByOne", {}, {1, 1}, 1, 1},
    {"OneDimensionIsAColumn", {5}, {5, 1}, 5, 1},
    {"OneZeroDimensionIsEmptyColumn", {0}, {0, 1}, 0, 1},
    {"Matrix", {3, 4}, {3, 4}, 12, 4},
    {"ZeroColumns", {3, 0}, {3, 0}, 0, 0},
    {"ZeroRows", {0, 4}, {0, 4}, 0, 4},
    {"ThreeD", {2, 3, 4}, {2, 3, 4}, 24, 12},
    {"FourDWithZero", {2, 3, 0, 5}, {2, 3, 0, 5}, 0, 0},
    {"FourDLeadingOnes", {1, 1, 1, 7}, {1, 1, 1, 7}, 7, 7},
};

// Elements of 1, 8, 2 and 8 bytes, to show that the shape does not depend on the element size.
const hvClassID kShapeClasses[] = {hvLOGICAL_CLASS, hvDOUBLE_CLASS, hvINT16_CLASS, hvUINT64_CLASS};

// Runs every shape with every class, 9 * 4 = 36 cases for each test.
class ArrayShape : public ::testing::TestWithParam<std::tuple<ShapeCase, hvClassID>> {};

TEST_P(ArrayShape, HandleReportsTheNormalisedShape) {
    const auto& [shape, classId] = GetParam();
    const hv::ArrayPtr a = makeArray(classId, shape.requested);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(dimensionsOf(*a), shape.expected);
    EXPECT_EQ(a->get_number_of_elements(), shape.numel);
    // The row count is the first dimension alone, unlike the column count, which folds in all the
    // others.
    EXPECT_EQ(a->get_M(), shape.expected[0]);
    EXPECT_EQ(hvGetN(a.get()), shape.columns);
    EXPECT_EQ(hvIsEmpty(a.get()), shape.numel == 0);
    EXPECT_EQ(a->get_class_id(), classId);
}

// The inline accessor reads the handle directly and the other one asks the host, so a wrong idea
// of the handle's layout would make them differ. For an empty array only their agreement is
// required, not a non-null pointer.
TEST_P(ArrayShape, InlineDataPointerMatchesTheHost) {
    const auto& [shape, classId] = GetParam();
    const hv::ArrayPtr a = makeArray(classId, shape.requested);
    EXPECT_EQ(a->pdata(), a->get_pdata());
    if (shape.numel != 0) {
        EXPECT_NE(a->get_pdata(), nullptr);
    }
    if (classId == hvLOGICAL_CLASS) {
        EXPECT_EQ(static_cast<void*>(hvGetLogicals(a.get())), a->get_pdata());
    }
}

// Destroying lowers the live count. The created count is checked only after the create, since it
// counts creations and not what exists.
TEST_P(ArrayShape, LiveCountFollowsCreateAndDestroy) {
    const auto& [shape, classId] = GetParam();
    const std::uint64_t live = hv::liveArrayCount();
    const std::uint64_t created = hv::createdArrayCount();
    hv::ArrayPtr a = makeArray(classId, shape.requested);
    EXPECT_EQ(hv::liveArrayCount(), live + 1);
    EXPECT_EQ(hv::createdArrayCount(), created + 1);
    a.reset();
    EXPECT_EQ(hv::liveArrayCount(), live);
}

// Adds the class id, because each shape occurs once per class and test names must be unique. A
// negative id would not work here: a minus sign is not allowed in a test name.
std::string shapeName(const ::testing::TestParamInfo<ArrayShape::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + "_class" +
           std::to_string(static_cast<std::int32_t>(std::get<1>(info.param)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArrayShape,
                         ::testing::Combine(::testing::ValuesIn(kShapes), ::testing::ValuesIn(kShapeClasses)),
                         shapeName);

// ---- Classes --------------------------------------------------------------------------------

struct ClassCase {
    hvClassID classId;
    // Size of one element in bytes.
    std::uint64_t bytes;
    // The exact text className() must return; classCaseName() also turns it into the test's name.
    const char* name;
    friend void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }
};

// Ids outside the host's table (0, 4, 40, -1) are opaque 8-byte elements.
const ClassCase kClasses[] = {
    {hvLOGICAL_CLASS, 1, "logical"}, {hvDOUBLE_CLASS, 8, "double"},  {hvSINGLE_CLASS, 4, "single"},
    {hvINT8_CLASS, 1, "int8"},       {hvUINT8_CLASS, 1, "uint8"},    {hvINT16_CLASS, 2, "int16"},
    {hvUINT16_CLASS, 2, "uint16"},   {hvINT32_CLASS, 4, "int32"},    {hvUINT32_CLASS, 4, "uint32"},
    {hvINT64_CLASS, 8, "int64"},     {hvUINT64_CLASS, 8, "uint64"},  {hvUNKNOWN_CLASS, 8, "class 0"},
    {hvClassID{4}, 8, "class 4"},    {hvClassID{40}, 8, "class 40"}, {hvClassID{-1}, 8, "class -1"},
};

class ArrayClass : public ::testing::TestWithParam<ClassCase> {};

TEST_P(ArrayClass, TableGivesSizeAndName) {
    EXPECT_EQ(hv::elementSize(GetParam().classId), GetParam().bytes);
    EXPECT_EQ(hv::className(GetParam().classId), GetParam().name);
}

// Only the host's own classes can be created; the others stay names and sizes for handles.
class NewArrayClass : public ArrayClass {};

// Covers both ends of a bad allocation: one that is not zeroed and one that is too short.
TEST_P(NewArrayClass, IsZeroedAndWholeElementsWide) {
    const Dims dims = {7, 5};
    // 7 * 5 = 35 elements, so 35 bytes for int8 and 280 for double.
    const std::size_t bytes = 35 * GetParam().bytes;
    // Must come right before the create and use the same size, or the allocator would be less
    // likely to reuse the dirty block.
    dirtyFreedBlock(bytes);
    const hv::ArrayPtr a = makeArray(GetParam().classId, dims);
    EXPECT_EQ(a->get_class_id(), GetParam().classId);
    const auto* data = static_cast<unsigned char*>(a->get_pdata());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(data, data + bytes), std::vector<unsigned char>(bytes, 0));
    // Every byte of every element must belong to the array (a sanitizer build sees a short block).
    std::memset(a->get_pdata(), 0xFF, bytes);
}

// GoogleTest takes no spaces or minus signs in names, so "class -1" becomes "class__1". The two
// underscores keep it apart from the other class names.
std::string classCaseName(const ::testing::TestParamInfo<ClassCase>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        c = (c == ' ' || c == '-') ? '_' : c;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Classes, ArrayClass, ::testing::ValuesIn(kClasses), classCaseName);
// Takes the first 11 entries, the host's own classes, and leaves out the four opaque ids at the
// end. A new class must go before those four and raise this number.
INSTANTIATE_TEST_SUITE_P(Classes, NewArrayClass, ::testing::ValuesIn(kClasses, kClasses + 11), classCaseName);

// The numeric create makes the ten numeric classes (double to uint64) only: any other id,
// logical included, would be an array the host has no element type for.
class NotNumericClass : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(NotNumericClass, IsRefusedByTheNumericCreateAndCreatesNothing) {
    const std::uint64_t dims[] = {3, 4};
    const std::uint64_t live = hv::liveArrayCount();
    const std::uint64_t created = hv::createdArrayCount();
    // The result goes into an ArrayPtr so that an array created by mistake is freed at once and
    // does not leak into later tests.
    const auto error = hv_test::thrownBy<hv::Error>(
        [&] { hv::ArrayPtr(hvCreateNumericArray(2, dims, hvClassID{GetParam()}, hvREAL)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:create:notNumericClass");
    // The colon ends the number: without it, "class id 1" would also be found in a message about
    // class id 16.
    EXPECT_THAT(error->what(), ::testing::HasSubstr("class id " + std::to_string(GetParam()) + ":"));
    EXPECT_EQ(hv::liveArrayCount(), live);
    // The created count is compared too, because an array that was made and then destroyed would
    // leave the live count unchanged.
    EXPECT_EQ(hv::createdArrayCount(), created);
}

// Includes both ends of the 32-bit range, so a range check that overflows or ignores the sign
// would be noticed.
INSTANTIATE_TEST_SUITE_P(Ids, NotNumericClass,
                         ::testing::Values(0, 1, 2, hvLOGICAL_CLASS, 4, 5, 16, 17, 40, -1,
                                           std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max()));

// ---- Class ids: inline or out of line -------------------------------------------------------

struct ClassIdCase {
    // The raw id put into the handle, which need not be a class the host knows.
    std::int32_t stored;
    // Whether get_class_id() must leave the handle to find the answer.
    bool outOfLine;
    friend void PrintTo(const ClassIdCase& c, std::ostream* os) {
        *os << "stored " << c.stored << (c.outOfLine ? ", out of line" : ", inline");
    }
};

// The inline test is signed: a negative stored id is plain and never leaves the handle.
const ClassIdCase kClassIds[] = {
    {std::numeric_limits<std::int32_t>::min(), false},
    {-1, false},
    {0, false},
    {hvLOGICAL_CLASS, false},
    {hvUINT64_CLASS, false},
    {16, false},
    {17, true},
    {40, true},
    {std::numeric_limits<std::int32_t>::max(), true},
};

// The table puts 16 and 17 next to each other because the path changes between them.
class ArrayClassId : public ::testing::TestWithParam<ClassIdCase> {};

// Any stored id can come from borrowing; creating takes the host's own classes only.
hv::ArrayPtr handleOfClass(hvClassID stored) {
    // Static, so the memory outlives the handle that is returned. Four 8-byte words hold a 2 by 2
    // array of the widest element, and no test reads or writes them.
    static std::uint64_t memory[4];
    const std::uint64_t dims[] = {2, 2};
    return hv::borrowArray(memory, stored, 2, dims);
}

// The answer must equal the stored id on either path; the counter alone tells which one was taken.
TEST_P(ArrayClassId, IsAnsweredInlineUpToSixteen) {
    const hvClassID stored{GetParam().stored};
    const hv::ArrayPtr a = handleOfClass(stored);
    // Taken after the handle is made, so a lookup made while borrowing is not counted.
    const int lookupsBefore = outOfLineClassLookups;
    EXPECT_EQ(a->get_class_id(), stored);
    EXPECT_EQ(outOfLineClassLookups - lookupsBefore, GetParam().outOfLine ? 1 : 0);
}

// Calls the lookup directly, so it is also tried with the ids that get_class_id() answers inline.
TEST_P(ArrayClassId, HostLookupKeepsTheStoredId) {
    const hvClassID stored{GetParam().stored};
    EXPECT_EQ(handleOfClass(stored)->_get_class_id_non_trivial(), stored);
}

INSTANTIATE_TEST_SUITE_P(ClassIds, ArrayClassId, ::testing::ValuesIn(kClassIds));

// ---- Borrowed memory ------------------------------------------------------------------------

struct BorrowCase {
    // The three cases use elements of 8, 1 and 2 bytes.
    hvClassID classId;
    Dims requested;
    // Borrowing fills in missing dimensions by the same rule as creating.
    Dims expected;
    friend void PrintTo(const BorrowCase& c, std::ostream* os) {
        *os << hv::className(c.classId) << ' ' << testing::PrintToString(c.requested);
    }
};

// The largest case, 2 by 3 doubles, takes 6 * 8 = 48 bytes and fills the test's buffer exactly. A
// larger case needs a larger buffer.
const BorrowCase kBorrows[] = {
    {hvDOUBLE_CLASS, {2, 3}, {2, 3}},
    {hvLOGICAL_CLASS, {5}, {5, 1}},
    {hvUINT16_CLASS, {}, {1, 1}},
};

class BorrowedArray : public ::testing::TestWithParam<BorrowCase> {};

TEST_P(BorrowedArray, ReportsCallerMemoryAndLeavesItAlone) {
    // Stack memory: a handle that freed it would abort in free().
    alignas(8) unsigned char buffer[48];
    for (std::size_t i = 0; i < sizeof buffer; ++i) {
        // Gives the bytes the values 1 to 48, so clearing, overwriting or moving them would show
        // in the comparison.
        buffer[i] = static_cast<unsigned char>(i + 1);
    }
    const std::vector<unsigned char> original(buffer, buffer + sizeof buffer);
    const std::uint64_t live = hv::liveArrayCount();

    hv::ArrayPtr a =
        hv::borrowArray(buffer, GetParam().classId, GetParam().requested.size(), GetParam().requested.data());
    EXPECT_EQ(a->get_pdata(), buffer);
    EXPECT_EQ(a->pdata(), buffer);
    // Also asked of double and uint16 handles: the call hands out the data pointer whatever the
    // class is.
    EXPECT_EQ(static_cast<void*>(hvGetLogicals(a.get())), buffer);
    EXPECT_EQ(a->get_class_id(), GetParam().classId);
    EXPECT_EQ(dimensionsOf(*a), GetParam().expected);
    EXPECT_EQ(hv::liveArrayCount(), live) << "a borrowed handle owns no array";
    // Destroys the handle before the buffer is compared, since destroying is the step that could
    // touch or free the memory.
    a.reset();

    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + sizeof buffer), original);
    EXPECT_EQ(hv::liveArrayCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Borrows, BorrowedArray, ::testing::ValuesIn(kBorrows));

// ---- Refused requests -----------------------------------------------------------------------

struct TooLargeCase {
    const char* name;
    hvClassID classId;
    // Dimensions whose element, byte or column count does not fit in 64 bits.
    Dims dims;
    friend void PrintTo(const TooLargeCase& c, std::ostream* os) { *os << c.name; }
};

// Unchecked products would look harmless: 2^32 * 2^32 wraps to 0, the maximum times 2 wraps to
// 2^64 - 2, and 2^62 doubles need 2^65 bytes, which also wraps to 0. The last case has no
// elements, but its 2^80 columns could not be reported.
const TooLargeCase kTooLarge[] = {
    {"ElementCountWraps", hvLOGICAL_CLASS, {kTwoTo(32), kTwoTo(32)}},
    {"MaximumTimesTwo", hvUINT8_CLASS, {kMax, 2}},
    {"NDElementCountWraps", hvINT8_CLASS, {kTwoTo(21), kTwoTo(21), kTwoTo(21), 4}},
    // The count fits, its bytes do not: a wrapped byte count would allocate a small block.
    {"ByteCountWraps", hvDOUBLE_CLASS, {kTwoTo(62), 1}},
    {"OneDimensionByteCountWraps", hvINT32_CLASS, {kTwoTo(63)}},
    // No elements, but the column count itself would wrap.
    {"EmptyButColumnCountWraps", hvDOUBLE_CLASS, {0, kTwoTo(40), kTwoTo(40)}},
};

class TooLargeArray : public ::testing::TestWithParam<TooLargeCase> {};

// The live count must be unchanged after the throw, so a request that fails half way may leave
// nothing behind.
TEST_P(TooLargeArray, CreateThrowsTooLargeAndLeaksNothing) {
    const std::uint64_t live = hv::liveArrayCount();
    const auto error = hv_test::thrownBy<hv::Error>([] { makeArray(GetParam().classId, GetParam().dims); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:create:tooLarge");
    EXPECT_EQ(hv::liveArrayCount(), live);
}

// Passes no memory at all, because the dimensions alone must be enough to refuse the request. Byte
// counts matter here too, although borrowing allocates nothing.
TEST_P(TooLargeArray, BorrowThrowsTooLarge) {
    const Dims& dims = GetParam().dims;
    const auto error = hv_test::thrownBy<hv::Error>(
        [&] { hv::borrowArray(nullptr, GetParam().classId, dims.size(), dims.data()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:create:tooLarge");
}

INSTANTIATE_TEST_SUITE_P(Shapes, TooLargeArray, ::testing::ValuesIn(kTooLarge),
                         nbrmapc_test::caseName<TooLargeCase>);

// A zero dimension makes the product zero wherever it stands, however large the others are.
struct HugeEmptyCase {
    const char* name;
    hvClassID classId;
    Dims dims;
    // The column count must fit in 64 bits even when there are no elements.
    std::uint64_t columns;
    friend void PrintTo(const HugeEmptyCase& c, std::ostream* os) { *os << c.name; }
};

// ZeroFirst has 2^40 * 2^20 = 2^60 columns, which still fits. In ZeroLast the first two dimensions
// multiply to 2^80, so a check made before the zero is seen would refuse a valid empty array.
const HugeEmptyCase kHugeEmpty[] = {
    {"ZeroFirst", hvDOUBLE_CLASS, {0, kTwoTo(40), kTwoTo(20)}, kTwoTo(60)},
    {"ZeroLast", hvDOUBLE_CLASS, {kTwoTo(40), kTwoTo(40), 0}, 0},
    {"MaximumRowsNoColumns", hvDOUBLE_CLASS, {kMax, 0}, 0},
    {"NoRowsMaximumColumns", hvLOGICAL_CLASS, {0, kMax}, kMax},
};

class HugeEmptyArray : public ::testing::TestWithParam<HugeEmptyCase> {};

TEST_P(HugeEmptyArray, IsCreatedEmpty) {
    const hv::ArrayPtr a = makeArray(GetParam().classId, GetParam().dims);
    // Every case gives at least two dimensions, so they come back just as they were requested.
    EXPECT_EQ(dimensionsOf(*a), GetParam().dims);
    EXPECT_EQ(a->get_number_of_elements(), 0u);
    EXPECT_TRUE(hvIsEmpty(a.get()));
    EXPECT_EQ(hvGetN(a.get()), GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(Shapes, HugeEmptyArray, ::testing::ValuesIn(kHugeEmpty),
                         nbrmapc_test::caseName<HugeEmptyCase>);

// The parameter is the class id alone; the shape is a small one that could not be refused for its
// size.
class ComplexArray : public ::testing::TestWithParam<hvClassID> {};

TEST_P(ComplexArray, IsRefusedAndLeaksNothing) {
    const std::uint64_t dims[] = {2, 2};
    const std::uint64_t live = hv::liveArrayCount();
    const std::uint64_t created = hv::createdArrayCount();
    // As with the refused classes, the ArrayPtr frees an array that should not have been made.
    const auto error = hv_test::thrownBy<hv::Error>(
        [&] { hv::ArrayPtr(hvCreateNumericArray(2, dims, GetParam(), hvCOMPLEX)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:create:complexUnsupported");
    EXPECT_EQ(hv::liveArrayCount(), live);
    EXPECT_EQ(hv::createdArrayCount(), created);
}

// All four are numeric classes that the create call accepts for real arrays, so only the complex
// flag can cause the refusal.
INSTANTIATE_TEST_SUITE_P(Classes, ComplexArray,
                         ::testing::Values(hvDOUBLE_CLASS, hvSINGLE_CLASS, hvINT8_CLASS, hvUINT64_CLASS));

}  // namespace
