// The memory a run takes, counted at the global allocator: until stable it does not grow with the rounds.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "nbrmapc_passes/multi_pass.hpp"

namespace {

std::atomic<std::size_t> liveBytes{0}, peakBytes{0};

// Each block carries its size in front, in 16 bytes that keep the block's alignment.
constexpr std::size_t kHeader = 16;

void* allocate(std::size_t bytes) {
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + kHeader));
    if (!block) return nullptr;
    *reinterpret_cast<std::size_t*>(block) = bytes;
    const std::size_t now = liveBytes += bytes;
    for (std::size_t peak = peakBytes; now > peak && !peakBytes.compare_exchange_weak(peak, now);) {
    }
    return block + kHeader;
}

void release(void* pointer) {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    liveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t bytes) {
    if (void* pointer = allocate(bytes)) return pointer;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }

namespace nbrmapc::passes {
namespace {

// Each pixel takes the value of the one above it: a set pixel moves down a row a round and leaves
// the plane at the bottom, so every state until the plane is clear is new.
TableProgram shiftDown() {
    bool entries[512];
    for (std::size_t i = 0; i < 512; ++i) entries[i] = (i >> 3 & 1) != 0;
    return TableProgram::compile(entries, 512);
}

// The most a run until stable held beyond what was held before it, for a pixel `rounds` rows
// above the bottom of a tall column.
std::size_t peakOfRun(std::size_t rounds) {
    constexpr std::size_t rows = 20000;
    const TableProgram program = shiftDown();
    const std::vector<const TableProgram*> round{&program};
    std::vector<std::uint8_t> image(rows, 0), out(rows);
    image[rows - rounds] = 1;
    const std::function<void(std::size_t)> noProgress;
    const std::size_t before = liveBytes;
    peakBytes = before;
    const RunOutcome outcome =
        runRounds(round, {image.data(), rows, 1, 1, rows, rows}, out.data(), 0, true, {}, noProgress);
    EXPECT_EQ(outcome.changingRounds, rounds);
    EXPECT_TRUE(outcome.stable);
    return peakBytes - before;
}

TEST(EngineMemory, UntilStableHoldsNoMoreForMoreRounds) {
    // One thread, so that the tile planes of the threads that took part are the same in both runs.
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    peakOfRun(300);  // what the first run sets up once for all, such as the kernels' dispatch
    const std::size_t few = peakOfRun(300), many = peakOfRun(19000);
    EXPECT_GT(few, 0u);
    EXPECT_LT(many, few + 16384) << "a run of 19000 rounds held " << many << " bytes, one of 300 " << few;
}

}  // namespace
}  // namespace nbrmapc::passes
