// The entry point through the loader: argument checks, errors, and the output it creates.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/hv_plugin_abi.hpp"
#include "hv/arrays.hpp"
#include "hv/call_scope.hpp"
#include "hv/errors.hpp"
#include "qzfl/message_catalog.hpp"
#include "support/module_under_test.hpp"

namespace {

using nbrmapc_test::dimensionsOf;
using nbrmapc_test::makeArray;
using nbrmapc_test::moduleUnderTest;

// Drives the module's entry point through the loader with bad arguments, then with usable ones,
// and compares what comes back with what the host has counted. Arrays are made first and the host
// counters read next, so a later difference can only come from the call itself. Failing calls must
// raise a module error with the catalogue's text and leave the output slot alone; successful ones
// must give an array with the table's class and the image's dimensions. Most tests use the call
// helper, while one calls the raw entry function to own the slot array, and the version test loads
// the module by itself.
const char* const kInvalidNumInputs = "raskit:nbrmapc:invalidNumInputs";
// The component is spelt without the final c of the identifier above. The error test splits this
// string to find the catalogue text, so the spelling decides which message is looked up.
const char* const kInvalidLUTLength = "raskit:nbrmap:invalidLUTLength";

// Takes the expected text from the catalogue, so the tests follow its wording instead of holding a
// second copy.
std::string catalogueText(const char* component, const char* mnemonic) {
    return qzfl::messageText(resource_core::BaseMsgID(component, mnemonic));
}

// --- errors -----------------------------------------------------------------

struct ErrorCase {
    const char* name;
    // Must lie between 0 and 3, because the fixture builds three arrays and indexes them up to
    // this count.
    int numInputs;
    // Length of the table, built as a column; 0 gives an empty table.
    std::uint64_t lutElements;
    const char* identifier;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // its raw bytes.
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

class EntryErrors : public ::testing::TestWithParam<ErrorCase> {
protected:
    // The image, the LUT and a spare third input; the call passes the first numInputs.
    void SetUp() override {
        arrays_.push_back(makeArray(hvLOGICAL_CLASS, {4, 5}));
        // The table is built even when the case passes no second input, so the set of live arrays
        // is the same before each call.
        arrays_.push_back(makeArray(hvDOUBLE_CLASS, {GetParam().lutElements, 1}));
        arrays_.push_back(makeArray(hvLOGICAL_CLASS, {4, 5}));
        for (int k = 0; k < GetParam().numInputs; ++k) {
            inputs_.push_back(arrays_[static_cast<std::size_t>(k)].get());
        }
    }
    // Owns the arrays; the raw pointers in inputs_ are borrowed from here and stay valid as long
    // as the fixture.
    std::vector<hv::ArrayPtr> arrays_;
    std::vector<const hvArray*> inputs_;
};

TEST_P(EntryErrors, RaiseTheIdentifiedErrorAndCreateNothing) {
    const ErrorCase& c = GetParam();
    // Read after SetUp has built its three arrays, so those are already in the count.
    const std::uint64_t createdBefore = hv::createdArrayCount();
    try {
        moduleUnderTest().call(1, inputs_);
        // FAIL returns from the test at once, so the count below is compared only after an error
        // was raised.
        FAIL() << "no error raised";
    } catch (const hv::ModuleError& e) {
        EXPECT_EQ(e.identifier(), c.identifier);
        const std::string id(c.identifier);
        // The last colon separates component from mnemonic, as the component has a colon of its
        // own: "raskit:nbrmapc:invalidNumInputs" gives "raskit:nbrmapc" and "invalidNumInputs".
        const std::size_t colon = id.rfind(':');
        EXPECT_EQ(e.what(), catalogueText(id.substr(0, colon).c_str(), id.substr(colon + 1).c_str()));
    }
    EXPECT_EQ(hv::createdArrayCount(), createdBefore);
}

// The host's own slot table: an error leaves slot 0 exactly as the host filled it.
TEST_P(EntryErrors, LeaveOutputSlotUntouched) {
    // Any recognisable non-null address will do. It does not point to an hvArray and is only
    // compared here, so it must not be dereferenced.
    hvArray* const sentinel = reinterpret_cast<hvArray*>(&arrays_);
    hvArray* slots[1] = {sentinel};
    // The entry function is called directly below, without the call helper, so the test opens the
    // scope itself; it lasts until the test ends.
    const hv::CallScope scope;
    // With no inputs the vector is empty and data() may be null, so the count must be judged
    // before the input list is read.
    EXPECT_THROW(moduleUnderTest().entry()(1, slots, GetParam().numInputs, inputs_.data()), hv::ModuleError);
    EXPECT_EQ(slots[0], sentinel);
}

// Count errors use a table of 16 unless noted, leaving the count as the only fault. Lengths 15 and
// 17 sit on either side of the accepted 16, and 511 is one short of the accepted 512.
INSTANTIATE_TEST_SUITE_P(Table, EntryErrors,
                         ::testing::Values(ErrorCase{"NoInputs", 0, 16, kInvalidNumInputs},
                                           ErrorCase{"OneInput", 1, 16, kInvalidNumInputs},
                                           ErrorCase{"ThreeInputs", 3, 16, kInvalidNumInputs},
                                           // The count is checked before the LUT's length.
                                           ErrorCase{"ThreeInputsAndBadLut", 3, 15, kInvalidNumInputs},
                                           ErrorCase{"EmptyLut", 2, 0, kInvalidLUTLength},
                                           ErrorCase{"Lut15", 2, 15, kInvalidLUTLength},
                                           ErrorCase{"Lut17", 2, 17, kInvalidLUTLength},
                                           ErrorCase{"Lut256", 2, 256, kInvalidLUTLength},
                                           ErrorCase{"Lut511", 2, 511, kInvalidLUTLength}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// --- the output -------------------------------------------------------------

struct OutputCase {
    const char* name;
    hvClassID lutClass;
    // Only the product matters: {4, 4} and {1, 16} both hold 16 entries, and {8, 64} holds 512.
    std::vector<std::uint64_t> lutDims;
    std::vector<std::uint64_t> imageDims;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

class EntryOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(EntryOutput, HasLutClassAndImageDimensions) {
    const OutputCase& c = GetParam();
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, c.imageDims);
    const hv::ArrayPtr lut = makeArray(c.lutClass, c.lutDims);
    const std::vector<hv::ArrayPtr> outputs = moduleUnderTest().call(1, {image.get(), lut.get()});
    // The size and null checks are assertions because the lines after them index and dereference
    // the result.
    ASSERT_EQ(outputs.size(), 1u);
    ASSERT_NE(outputs[0], nullptr);
    EXPECT_EQ(outputs[0]->get_class_id(), c.lutClass);
    EXPECT_EQ(dimensionsOf(*outputs[0]), c.imageDims);
}

std::vector<OutputCase> outputCases() {
    std::vector<OutputCase> cases = {
        {"LogicalLut", hvLOGICAL_CLASS, {16, 1}, {5, 7}},
        {"Uint16Lut4x4", hvUINT16_CLASS, {4, 4}, {5, 7}},
        {"DoubleLut1x16", hvDOUBLE_CLASS, {1, 16}, {5, 7}},
        {"LogicalLut8x64", hvLOGICAL_CLASS, {8, 64}, {6, 3}},
        {"ThreeDimensionalImage", hvSINGLE_CLASS, {512, 1}, {3, 4, 5}},
        {"FourDimensionalImage", hvINT8_CLASS, {16, 1}, {2, 1, 3, 2}},
        {"OneByOneImage", hvUINT64_CLASS, {512, 1}, {1, 1}},
        {"ZeroRows", hvUINT16_CLASS, {16, 1}, {0, 7}},
        {"ZeroInMiddleDimension", hvLOGICAL_CLASS, {512, 1}, {2, 0, 3}},
    };
    const hvClassID numeric[] = {hvDOUBLE_CLASS, hvSINGLE_CLASS, hvINT8_CLASS,  hvUINT8_CLASS,
                                 hvINT16_CLASS,  hvUINT16_CLASS, hvINT32_CLASS, hvUINT32_CLASS,
                                 hvINT64_CLASS,  hvUINT64_CLASS};
    // These rows share one name. The suite's name generator appends the index, so after the nine
    // rows above they become Class9 to Class18 and stay unique, which GoogleTest requires.
    for (const hvClassID classId : numeric) {
        cases.push_back({"Class", classId, {512, 1}, {9, 4}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, EntryOutput, ::testing::ValuesIn(outputCases()), [](const auto& tc) {
    return std::string(tc.param.name) + std::to_string(tc.index);
});

TEST(Entry, EmptyImageGivesEmptyOutputOfLutClass) {
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {0, 7});
    const hv::ArrayPtr lut = makeArray(hvUINT16_CLASS, {16, 1});
    const std::vector<hv::ArrayPtr> outputs = moduleUnderTest().call(1, {image.get(), lut.get()});
    ASSERT_NE(outputs[0], nullptr);
    EXPECT_TRUE(hvIsEmpty(outputs[0].get()));
    EXPECT_EQ(outputs[0]->get_class_id(), hvUINT16_CLASS);
    // The empty output keeps the 7 columns; collapsing it to 0 by 0 would fail here.
    EXPECT_EQ(dimensionsOf(*outputs[0]), (std::vector<std::uint64_t>{0, 7}));
}

TEST(Entry, NoOutputsRequestedStillFillsSlotZero) {
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {3, 3});
    const hv::ArrayPtr lut = makeArray(hvLOGICAL_CLASS, {16, 1});
    // Zero outputs are requested, yet the helper hands back one slot and the module must have
    // filled it.
    const std::vector<hv::ArrayPtr> outputs = moduleUnderTest().call(0, {image.get(), lut.get()});
    ASSERT_EQ(outputs.size(), 1u);
    ASSERT_NE(outputs[0], nullptr);
    EXPECT_EQ(dimensionsOf(*outputs[0]), (std::vector<std::uint64_t>{3, 3}));
}

// A table of a class id that is neither logical nor numeric reaches the host's
// numeric create, which refuses it: the call fails loudly and creates nothing,
// where an output "as created" would pass for a result.
class UnknownLutClass : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(UnknownLutClass, FailsInTheHostsCreateAndCreatesNothing) {
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {5, 6});
    // The 30 bytes are the 5 by 6 logical pixels, one byte each, all set to true.
    std::memset(image->get_pdata(), 1, 30);
    // Sixteen 8-byte entries with all bits set. The vector is declared before the array built over
    // it, so it outlives that array.
    std::vector<std::uint64_t> entries(16, ~std::uint64_t{0});
    const std::uint64_t lutDims[] = {16, 1};
    // The braces turn the plain number into a class id even where no enumerator has that value.
    const hv::ArrayPtr lut = hv::borrowArray(entries.data(), hvClassID{GetParam()}, 2, lutDims);
    const std::uint64_t live = hv::liveArrayCount();
    const std::uint64_t created = hv::createdArrayCount();
    try {
        moduleUnderTest().call(1, {image.get(), lut.get()});
        // ADD_FAILURE lets the test go on, so the two counts below are compared as well.
        ADD_FAILURE() << "class id " << GetParam() << " gave a result";
    } catch (const hv::ModuleError& error) {
        ADD_FAILURE() << "a module error for a host refusal: " << error.identifier();
    } catch (const hv::Error& error) {
        EXPECT_EQ(error.identifier(), "hv:create:notNumericClass");
    }
    EXPECT_EQ(hv::liveArrayCount(), live);
    EXPECT_EQ(hv::createdArrayCount(), created);
}

// No name generator is given, so the tests are named by position: the id -1 is number 8.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownLutClass, ::testing::Values(0, 1, 2, 4, 5, 16, 17, 255, -1));

TEST(Entry, CallsLeaveNoArrayBehind) {
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {8, 8});
    const hv::ArrayPtr lut = makeArray(hvINT32_CLASS, {512, 1});
    const std::uint64_t liveBefore = hv::liveArrayCount();
    // The returned vector is a temporary and dies at the semicolon, so a successful call's output
    // is gone before the count is read again.
    moduleUnderTest().call(1, {image.get(), lut.get()});
    // A failing call sits between the two counts too, so the error path must also leave nothing
    // behind.
    EXPECT_THROW(moduleUnderTest().call(1, {image.get()}), hv::ModuleError);
    EXPECT_EQ(hv::liveArrayCount(), liveBefore);
}

// --- the version query ------------------------------------------------------

TEST(Entry, ReportsInterfaceVersion) {
    // RTLD_NOW resolves undefined symbols at load, so a missing one fails here with a dlerror text
    // and not at the first call.
    void* handle = dlopen(NBRMAPC_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto version =
        reinterpret_cast<hvPluginVersionFunction>(dlsym(handle, "plgfilerequiredapiversion"));
    ASSERT_NE(version, nullptr);
    // Both start at -1, which differs from the expected values, so a number the function does not
    // write is noticed.
    std::int32_t first = -1;
    std::int32_t second = -1;
    version(&first, &second);
    EXPECT_EQ(first, 131482);
    EXPECT_EQ(second, 134217728);
    // The function pointer leads into the module, so the handle is closed only after the last use
    // of it.
    dlclose(handle);
}

}  // namespace
