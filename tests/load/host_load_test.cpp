// Load test: 16 host threads call the plug-in through the loader at once, on random small
// images of every class, and every result is checked; no array and no memory is left behind.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hv/arrays.hpp"
#include "hv/errors.hpp"
#include "support/host_arrays.hpp"
#include "support/module_under_test.hpp"
#include "support/random_bytes.hpp"
#include "support/reference_lookup.hpp"

namespace {

using nbrmapc_test::bytesOf;
using nbrmapc_test::makeArray;
using nbrmapc_test::moduleUnderTest;

constexpr int kThreads = 16;
constexpr hvClassID kClasses[] = {hvLOGICAL_CLASS, hvDOUBLE_CLASS, hvSINGLE_CLASS, hvINT8_CLASS,
                                  hvUINT8_CLASS,   hvINT16_CLASS,  hvUINT16_CLASS, hvINT32_CLASS,
                                  hvUINT32_CLASS,  hvINT64_CLASS,  hvUINT64_CLASS};

// What went wrong first, and how often anything did, across all threads.
class Failures {
public:
    void add(const std::string& what) {
        if (count_++ == 0) {
            const std::lock_guard<std::mutex> lock(mutex_);
            first_ = what;
        }
    }
    int count() const { return count_; }
    std::string first() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return first_;
    }

private:
    std::atomic<int> count_{0};
    mutable std::mutex mutex_;
    std::string first_;
};

// One call on a random image and table, checked against the reference; one in
// sixteen tables has a wrong length and must give the module's error instead.
void checkedCall(std::mt19937& random, Failures& failures) {
    const std::uint64_t rows = random() % 70;
    const std::uint64_t cols = random() % 70;
    const hvClassID classId = kClasses[random() % std::size(kClasses)];
    const bool badLength = random() % 16 == 0;
    const std::uint64_t length = badLength ? 1 + random() % 600 : (random() % 2 ? 16 : 512);
    const std::vector<std::uint8_t> pixels = nbrmapc_test::randomImage(rows * cols, random());
    const std::vector<std::uint8_t> entries =
        nbrmapc_test::randomBytes(length * hv::elementSize(classId), random());
    const hv::ArrayPtr image = makeArray(hvLOGICAL_CLASS, {rows, cols}, pixels);
    const hv::ArrayPtr lut = makeArray(classId, {length, 1}, entries);
    try {
        const std::vector<hv::ArrayPtr> out = moduleUnderTest().call(1, {image.get(), lut.get()});
        if (length != 16 && length != 512) {
            failures.add("a table of " + std::to_string(length) + " entries gave a result");
            return;
        }
        const std::vector<std::uint8_t> expected =
            nbrmapc_test::referenceLookup(pixels, rows, cols, entries, length, classId == hvLOGICAL_CLASS);
        if (out[0]->get_class_id() != classId || bytesOf(*out[0]) != expected) {
            failures.add("a " + hv::className(classId) + " result of " + std::to_string(rows) + " by " +
                         std::to_string(cols) + " pixels differs from the reference");
        }
    } catch (const hv::ModuleError& error) {
        const bool expectedError =
            (length != 16 && length != 512) && error.identifier() == "raskit:nbrmap:invalidLUTLength";
        if (!expectedError) {
            failures.add(std::string("unexpected module error ") + error.identifier());
        }
    }
}

// Every thread makes its calls at the same time as the others.
void runThreads(int callsPerThread, std::uint32_t seed, Failures& failures) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([=, &failures] {
            std::mt19937 random(seed + static_cast<std::uint32_t>(t));
            for (int k = 0; k < callsPerThread; ++k) {
                checkedCall(random, failures);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Resident memory in bytes, from the kernel's own count.
std::uint64_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // its quarantine holds freed memory back on purpose
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(HostLoad, SixteenThreadsGetCheckedResultsAndLeaveNothingBehind) {
    Failures failures;
    moduleUnderTest();
    const std::uint64_t live = hv::liveArrayCount();
    // A first round fills the allocator's per-thread pools and starts the scheduler's threads.
    runThreads(300, 1, failures);
    const std::uint64_t warm = residentBytes();
    runThreads(3000, 1000, failures);
    const std::uint64_t after = residentBytes();

    EXPECT_EQ(failures.count(), 0) << "first failure: " << failures.first();
    EXPECT_EQ(hv::liveArrayCount(), live);
    if (!kAddressSanitizer) {
        // Ten times the calls of the first round: memory kept per call would show here.
        EXPECT_LT(after, warm + (std::uint64_t{4} << 20))
            << "resident memory grew by " << static_cast<std::int64_t>(after - warm) << " bytes";
    }
}

}  // namespace
