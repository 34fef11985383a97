// Tests of large host arrays: zero, untouched until used, 2 MiB aligned, unmapped when destroyed.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "support/case_names.hpp"
#include "support/host_arrays.hpp"
#include "thrown_error.hpp"

namespace {

using nbrmapc_test::makeArray;
using Dims = std::vector<std::uint64_t>;

constexpr std::uint64_t kHugePage = std::uint64_t{2} << 20;

std::uint64_t pageSize() { return static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)); }
std::uint64_t roundUp(std::uint64_t n, std::uint64_t to) { return (n + to - 1) / to * to; }
std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Leaves freed heap blocks of this size full of non-zero bytes. The second
// round matters: after glibc unmaps a large freed block it serves the next one
// of that size from its heap, where a calloc must zero recycled bytes itself.
void dirtyFreedBlocks(std::size_t bytes) {
    for (int round = 0; round < 2; ++round) {
        void* block = std::malloc(bytes);
        std::memset(block, 0x5A, bytes);
        asm volatile("" : : "r"(block) : "memory");  // keeps the compiler from dropping the dead store
        std::free(block);
    }
}

// How many of the pages in [start, start + length) are resident, or -1 if some are not mapped.
long residentPages(std::uintptr_t start, std::uint64_t length) {
    std::vector<unsigned char> resident(roundUp(length, pageSize()) / pageSize());
    if (mincore(reinterpret_cast<void*>(start), length, resident.data()) != 0) {
        return errno == ENOMEM ? -1 : -2;
    }
    long count = 0;
    for (const unsigned char page : resident) count += page & 1u;
    return count;
}

bool isMapped(std::uintptr_t page) { return residentPages(page, pageSize()) >= 0; }

// The VmFlags of the mapping that holds the address, from /proc/self/smaps.
std::string vmFlagsAt(std::uintptr_t address) {
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream fields(line);
        if (fields >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= address && address < end;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

struct LargeCase {
    const char* name;
    hvClassID classId;
    Dims dims;
    friend void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }
};

// From exactly one huge page up, with sizes that are and are not whole huge pages.
const LargeCase kLarge[] = {
    {"LogicalExactlyOneHugePage", hvLOGICAL_CLASS, {1024, 2048}},
    {"Uint8JustOverOneHugePage", hvUINT8_CLASS, {kHugePage + 1, 1}},
    {"DoubleEightMegabytes", hvDOUBLE_CLASS, {1000, 1000}},
    {"Int16ThreeDimensions", hvINT16_CLASS, {3, 5, 100001}},
    {"SingleSixtyFourMebibytes", hvSINGLE_CLASS, {4096, 4096}},
    {"LogicalManyColumns", hvLOGICAL_CLASS, {1, 1, 3 * kHugePage + 7}},
};

class LargeArray : public ::testing::TestWithParam<LargeCase> {
protected:
    std::uint64_t bytes() const {
        std::uint64_t n = hv::elementSize(GetParam().classId);
        for (const std::uint64_t d : GetParam().dims) n *= d;
        return n;
    }
};

TEST_P(LargeArray, IsHugePageAlignedZeroAndUntouchedWhenCreated) {
    dirtyFreedBlocks(bytes());
    const hv::ArrayPtr a = makeArray(GetParam().classId, GetParam().dims);
    const std::uintptr_t start = addressOf(a->get_pdata());
    EXPECT_EQ(start % kHugePage, 0u);
    // Creating the array wrote nothing: every page is still the kernel's to zero on first touch.
    EXPECT_EQ(residentPages(start, bytes()), 0);
    const auto* data = static_cast<const unsigned char*>(a->get_pdata());
    std::uint64_t nonZero = 0;
    for (std::uint64_t i = 0; i < bytes(); ++i) nonZero += data[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    // Every byte belongs to the array (a sanitizer or a fault would catch a short block).
    std::memset(a->get_pdata(), 0xFF, bytes());
}

TEST_P(LargeArray, IsUnmappedWhenDestroyed) {
    hv::ArrayPtr a = makeArray(GetParam().classId, GetParam().dims);
    const std::uintptr_t start = addressOf(a->get_pdata());
    const std::uint64_t length = roundUp(bytes(), kHugePage);
    std::memset(a->get_pdata(), 1, bytes());
    ASSERT_GE(residentPages(start, length), 0) << "the array's whole huge pages are mapped";
    a.reset();
    for (std::uint64_t offset = 0; offset < length; offset += kHugePage) {
        EXPECT_FALSE(isMapped(start + offset)) << "page at offset " << offset << " is still mapped";
    }
    EXPECT_FALSE(isMapped(start + length - pageSize())) << "the last page is still mapped";
}

// Only where the kernel has transparent huge pages; elsewhere the advice is refused and the array works as it
// is.
TEST_P(LargeArray, IsAdvisedAsHugePageMemory) {
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled")) {
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    }
    const hv::ArrayPtr a = makeArray(GetParam().classId, GetParam().dims);
    const std::string flags = vmFlagsAt(addressOf(a->get_pdata()));
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeArray, ::testing::ValuesIn(kLarge), nbrmapc_test::caseName<LargeCase>);

// Sizes that fit in 64 bits but in no address space: the mapping fails, or
// rounding up to whole huge pages would wrap, and the host says so.
const LargeCase kUnmappable[] = {
    {"BeyondAnyAddressSpace", hvLOGICAL_CLASS, {std::uint64_t{1} << 62}},
    {"RoundingWouldWrap", hvUINT8_CLASS, {~std::uint64_t{0} - 5, 1}},
    {"DoublesBeyondAnyAddressSpace", hvDOUBLE_CLASS, {std::uint64_t{1} << 30, std::uint64_t{1} << 29}},
};

class UnmappableArray : public ::testing::TestWithParam<LargeCase> {};

TEST_P(UnmappableArray, IsOutOfMemoryAndLeaksNothing) {
    const std::uint64_t live = hv::liveArrayCount();
    const auto error = hv_test::thrownBy<hv::Error>([] { makeArray(GetParam().classId, GetParam().dims); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->identifier(), "hv:create:outOfMemory");
    EXPECT_EQ(hv::liveArrayCount(), live);
}

INSTANTIATE_TEST_SUITE_P(Sizes, UnmappableArray, ::testing::ValuesIn(kUnmappable),
                         nbrmapc_test::caseName<LargeCase>);

}  // namespace
