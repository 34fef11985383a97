// The rounds per trip, given or chosen from the tile and the round, and trips as even as they go.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/trip_schedule.hpp"

namespace nbrmapc::passes {
namespace {

TableProgram compiled(std::size_t count, bool (*entry)(unsigned)) {
    std::unique_ptr<bool[]> entries(new bool[count]);
    for (unsigned i = 0; i < count; ++i) entries[i] = entry(i);
    return TableProgram::compile(entries.get(), count);
}

// Erosion, short; a random-looking table, long.
const TableProgram erode = compiled(512, [](unsigned i) { return i == 511; });
const TableProgram scrambled = compiled(512, [](unsigned i) { return ((i * 2654435761u) >> 13 & 1) != 0; });
const TableProgram corner = compiled(16, [](unsigned i) { return i == 15; });

// The rounds of every trip of a run of `rounds`, as the walk takes them.
std::vector<std::size_t> trips(const TripSchedule& schedule, std::size_t rounds) {
    std::vector<std::size_t> lengths;
    for (std::size_t left = rounds; left > 0;) {
        lengths.push_back(schedule.nextTrip(left));
        left -= lengths.back();
    }
    return lengths;
}

TEST(TripSchedule, GivenRoundsAreTheMostPerTripAndTheTripsAreEven) {
    const TripSchedule schedule({&erode}, 4, 1000);
    EXPECT_FALSE(schedule.chosen());
    EXPECT_EQ(schedule.roundsPerTrip(), 4u);
    EXPECT_EQ(schedule.tripsFor(4), 1u);
    EXPECT_EQ(schedule.tripsFor(5), 2u);
    EXPECT_EQ(trips(schedule, 10), (std::vector<std::size_t>{4, 3, 3}));
    EXPECT_EQ(trips(schedule, 3), (std::vector<std::size_t>{3}));
}

TEST(TripSchedule, ChosenRoundsGrowWithTheTileAndShrinkWithTheRoundsCost) {
    const std::vector<const TableProgram*> short_{&erode}, long_{&scrambled}, two{&erode, &corner};
    const std::size_t small = TripSchedule(short_, 0, 64).roundsPerTrip();
    const std::size_t large = TripSchedule(short_, 0, 1024).roundsPerTrip();
    EXPECT_TRUE(TripSchedule(short_, 0, 64).chosen());
    EXPECT_LT(small, large);
    EXPECT_LT(TripSchedule(long_, 0, 1024).roundsPerTrip(), large);
    // A round of two passes reaches further and costs more: fewer rounds a trip.
    EXPECT_LT(TripSchedule(two, 0, 1024).roundsPerTrip(), large);
    // Never so many that a trip reaches past a neighbour's core, nor none.
    EXPECT_EQ(TripSchedule(short_, 0, 1).roundsPerTrip(), 1u);
    EXPECT_LE(TripSchedule(short_, 0, 6).roundsPerTrip(), 3u);
    EXPECT_LE(TripSchedule(short_, 0, std::size_t{1} << 40).roundsPerTrip(), 64u);
}

TEST(TripSchedule, ChosenTripsAreTheNearestWholeNumberOfTheBestLength) {
    const TripSchedule schedule({&erode}, 0, 1024);
    const std::size_t best = schedule.roundsPerTrip();
    ASSERT_GE(best, 4u);
    EXPECT_EQ(schedule.tripsFor(1), 1u);
    EXPECT_EQ(schedule.tripsFor(best + best / 4), 1u);  // one longer trip, not a short one after
    EXPECT_EQ(schedule.tripsFor(2 * best), 2u);
    for (const std::size_t rounds : {std::size_t{1}, best - 1, best + 1, 3 * best + 2, 100 * best + 7}) {
        const std::vector<std::size_t> lengths = trips(schedule, rounds);
        EXPECT_EQ(lengths.size(), schedule.tripsFor(rounds));
        std::size_t total = 0;
        for (const std::size_t length : lengths) {
            total += length;
            EXPECT_LE(length, lengths.front());
            EXPECT_GE(length + 1, lengths.front());
        }
        EXPECT_EQ(total, rounds);
    }
}

// Given trips keep their own call between trips; chosen ones go in groups that give every thread
// its share of tiles' trips, never fewer than four trips.
TEST(TripSchedule, ChosenTripsGoTogetherUntilEveryThreadHasItsShare) {
    const TripSchedule given({&erode}, 4, 1000), chosen({&erode}, 0, 1000);
    struct Case {
        std::size_t tiles, threads;
    };
    for (const Case c : {Case{1, 1}, Case{60, 1}, Case{60, 15}, Case{7, 4}, Case{193, 15}, Case{5000, 15},
                         Case{1, 15}, Case{64, 2}}) {
        SCOPED_TRACE(testing::Message() << c.tiles << " tiles, " << c.threads << " threads");
        EXPECT_EQ(given.tripsPerGroup(c.tiles, c.threads), 1u);
        const std::size_t trips = chosen.tripsPerGroup(c.tiles, c.threads);
        const std::size_t share = TripSchedule::tileTripsPerThread * c.threads;
        EXPECT_GE(trips, 4u);
        EXPECT_GE(trips * c.tiles, share);
        // No more than it takes: one trip fewer would leave a thread short, unless four are the least.
        if (trips > 4) {
            EXPECT_LT((trips - 1) * c.tiles, share);
        }
    }
    // More threads share the same tiles: longer groups.
    EXPECT_LT(chosen.tripsPerGroup(60, 4), chosen.tripsPerGroup(60, 15));
}

}  // namespace
}  // namespace nbrmapc::passes
