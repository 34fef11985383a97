// A tile's comparison with the kept state: equal digests only suggest equal states, the words decide;
// and a trip settles when the part of its plane still valid is left as it was, whatever the edges did.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tile_trip.hpp"

namespace nbrmapc::passes {
namespace {

constexpr std::size_t kRows = 70, kColumns = 20, kRounds = 2;

// The identity: every pixel keeps its value, so every state of a trip is its input.
TableProgram identity() {
    bool entries[512];
    for (std::size_t i = 0; i < 512; ++i) entries[i] = (i >> 4 & 1) != 0;
    return TableProgram::compile(entries, 512);
}

struct Findings {
    bool changed[kRounds], watched[kRounds], same[kRounds];
    Digest digest;  // after the trip, which the identity leaves as it found it
};

// One trip of the identity over the whole plane as one tile, comparing with and keeping into `kept`.
class OneTileTrip {
public:
    OneTileTrip() : program_(identity()), round_{&program_} {}

    // `current` is the kept state compared with, the other of the two taking what is kept.
    void run(const std::vector<std::uint8_t>& bytes, const PackedStack (&kept)[2], std::size_t& current,
             Digest& keptDigest, const std::vector<bool>& keepAt, bool keptBefore, Findings& found) {
        const ByteStack image{bytes.data(), kRows, kColumns, 1, kRows, kRows * kColumns};
        const PackedStack out{outWords_.data(), kRows, kColumns, 1, 2};
        bool keep[kRounds + 1];
        for (std::size_t k = 0; k <= kRounds; ++k) keep[k] = keepAt[k];
        TripPlan plan;
        plan.round = &round_;
        plan.rounds = kRounds;
        plan.reachBefore = plan.reachAfter = kRounds;
        plan.bytesIn = &image;
        plan.packedOut = &out;
        plan.kept[0] = &kept[0];
        plan.kept[1] = &kept[1];
        plan.keptCurrent = current;
        plan.keepAt = keep;
        plan.keptBefore = keptBefore;
        runTileTrip({0, 0, kRows, 0, kColumns}, plan, scratch_,
                    {found.changed, found.watched, found.same, &found.digest, &keptDigest});
        for (std::size_t k = 0; k <= kRounds; ++k) current ^= keep[k] ? 1 : 0;
    }

private:
    TableProgram program_;
    std::vector<const TableProgram*> round_;
    std::vector<std::uint64_t> outWords_ = std::vector<std::uint64_t>(2 * kColumns);
    TileScratch scratch_;
};

std::vector<std::uint8_t> pattern(std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(kRows * kColumns);
    for (auto& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = seed >> 31;
    }
    return bytes;
}

// Two kept states, of which a keep replaces the one not compared with.
struct KeptStates {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(4 * kColumns, 0);
    PackedStack stacks[2] = {{words.data(), kRows, kColumns, 1, 2},
                             {words.data() + 2 * kColumns, kRows, kColumns, 1, 2}};
    std::size_t current = 0;
};

TEST(TileTripKeptState, EqualDigestsOfDifferentCoresAreNotTheSameState) {
    KeptStates kept;
    const std::vector<std::uint8_t> image = pattern(1);
    std::vector<std::uint8_t> other = image;
    other[5 * kRows + 66] ^= 1;
    OneTileTrip trip;
    Findings ofImage{}, ofOther{};
    Digest keptDigest;
    trip.run(image, kept.stacks, kept.current, keptDigest, {true, false, false}, false, ofImage);
    EXPECT_TRUE(ofImage.same[0] && ofImage.same[1]);  // the kept state is the trip's input
    EXPECT_EQ(keptDigest, ofImage.digest);

    trip.run(other, kept.stacks, kept.current, keptDigest, {false, false, false}, true, ofOther);
    EXPECT_NE(ofOther.digest, ofImage.digest);
    EXPECT_FALSE(ofOther.same[0] || ofOther.same[1]);
    // The kept digest made to agree with the other image's, as a collision would: still different.
    keptDigest = ofOther.digest;
    trip.run(other, kept.stacks, kept.current, keptDigest, {false, false, false}, true, ofOther);
    EXPECT_FALSE(ofOther.same[0] || ofOther.same[1]);
    // Kept after the first round, the other image is its own kept state in the second...
    trip.run(other, kept.stacks, kept.current, keptDigest, {false, true, false}, true, ofOther);
    EXPECT_FALSE(ofOther.same[0]);
    EXPECT_TRUE(ofOther.same[1]);
    // ...and the state kept before it is still the image.
    kept.current ^= 1;
    keptDigest = ofImage.digest;
    trip.run(image, kept.stacks, kept.current, keptDigest, {false, false, false}, true, ofImage);
    EXPECT_TRUE(ofImage.same[0] && ofImage.same[1]);
}

TEST(TileTripKeptState, NothingIsTheSameBeforeAStateIsKept) {
    KeptStates kept;
    const std::vector<std::uint8_t> clear(kRows * kColumns, 0);
    OneTileTrip trip;
    Findings found{};
    Digest keptDigest;
    trip.run(clear, kept.stacks, kept.current, keptDigest, {false, false, false}, false, found);
    keptDigest = found.digest;  // words and digest agree, but nothing was kept
    trip.run(clear, kept.stacks, kept.current, keptDigest, {false, false, false}, false, found);
    EXPECT_FALSE(found.same[0] || found.same[1]);
}

// Blocks of life (2 by 2, stable on their own) in rows 10-11 across an image; the tile's plane is
// cut through some of them, so that at a cut edge half a block dies in the first pass. That column
// lies outside what the pass leaves valid: the core never changes and the trip ends after one round.
struct CutBlocksCase {
    const char* name;
    std::size_t coreBegin, coreEnd;  // the tile's columns, of 40
};

class TileTripSettles : public testing::TestWithParam<CutBlocksCase> {};

TEST_P(TileTripSettles, WhenOnlyColumnsOutsideTheValidPartChanged) {
    constexpr std::size_t rows = 70, columns = 40, rounds = 3;
    std::vector<std::uint8_t> bytes(rows * columns, 0);
    // Blocks at columns 0-1, 4-5, ..., 36-37; the plane of a core [b, e) is [b - 3, e + 3).
    for (std::size_t c = 0; c < columns; ++c) {
        for (std::size_t r = 10; r < 12; ++r) bytes[c * rows + r] = c % 4 < 2;
    }
    bool entries[512];
    for (unsigned i = 0; i < 512; ++i) {
        const int around = __builtin_popcount(i & ~16u);
        entries[i] = around == 3 || (around == 2 && (i & 16) != 0);
    }
    const TableProgram life = TableProgram::compile(entries, 512);
    const std::vector<const TableProgram*> round{&life};
    const ByteStack image{bytes.data(), rows, columns, 1, rows, rows * columns};
    std::vector<std::uint64_t> outWords(2 * columns);
    const PackedStack out{outWords.data(), rows, columns, 1, 2};
    TripPlan plan;
    plan.round = &round;
    plan.rounds = rounds;
    plan.reachBefore = plan.reachAfter = rounds;
    plan.bytesIn = &image;
    plan.packedOut = &out;
    bool changed[rounds], watched[rounds], same[rounds];
    Digest digest, keptDigest;
    TileScratch scratch;
    const CutBlocksCase& tile = GetParam();
    const std::size_t computed = runTileTrip({0, 0, rows, tile.coreBegin, tile.coreEnd}, plan, scratch,
                                             {changed, watched, same, &digest, &keptDigest});
    EXPECT_EQ(computed, 1u);
    for (std::size_t k = 0; k < rounds; ++k) EXPECT_FALSE(changed[k]) << "round " << k;
    for (std::size_t c = tile.coreBegin; c < tile.coreEnd; ++c) {
        for (std::size_t r = 0; r < rows; ++r) {
            ASSERT_EQ(outWords[2 * c + r / 64] >> r % 64 & 1, bytes[c * rows + r]) << r << ", " << c;
        }
    }
}

// Planes cut through a block on the left (at 13 or 9), on the right (at 24 or 20), or on both sides.
const CutBlocksCase kCutBlocks[] = {{"both sides", 16, 22}, {"left only", 12, 37}, {"right only", 0, 18}};

INSTANTIATE_TEST_SUITE_P(CutBlocks, TileTripSettles, testing::ValuesIn(kCutBlocks),
                         [](const testing::TestParamInfo<CutBlocksCase>& param) {
                             std::string name = param.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace nbrmapc::passes
