// How many rounds a trip through memory fuses: given, or chosen from the tiles' size and a round's cost.
#pragma once

#include <cstddef>
#include <vector>

#include "nbrmapc_passes/packed_pass.hpp"

namespace nbrmapc::passes {

// A trip costs a read and a write of its tiles' words and the halo around them; every round of it
// costs its passes over the core and over the part of the halo still needed, which shrinks by the
// passes' reach pass after pass. Fewer rounds per trip pay the memory more often, more pay a wider
// halo: with side s of the tile's core, a round of cost c word operations per word whose passes
// reach w columns before and a columns after, and a trip's memory worth m word operations per
// word, R rounds a trip cost per round about c (1 + R (w + a) / (2 s)) + m / R, least at
// R = sqrt(2 m s / (c (w + a))).
class TripSchedule {
public:
    // `given` rounds per trip (from the options' passes per trip), or zero to choose them for a
    // tile whose smaller core side is `tileSide`.
    TripSchedule(const std::vector<const TableProgram*>& round, std::size_t given, std::size_t tileSide);

    // The most rounds of one trip, and what until-stable runs take each trip.
    std::size_t roundsPerTrip() const { return roundsPerTrip_; }
    bool chosen() const { return chosen_; }
    // How many trips `rounds` rounds take. Given: as few as hold at most roundsPerTrip each.
    // Chosen: the nearest whole number of trips of the best length, at least one, so that ten
    // rounds where eight are best take one trip of ten rather than one of eight and one of two.
    std::size_t tripsFor(std::size_t rounds) const;
    // The rounds of the next trip when `remaining` are left: the trips as even as they go.
    std::size_t nextTrip(std::size_t remaining) const;
    // How many trips of a counted run go together, with no wait for every tile between two, on
    // `tiles` tiles and `threads` threads. Given: one, each after its own call between trips.
    // Chosen: at least four, and enough that every thread has about `tileTripsPerThread` tiles'
    // trips in the group, so that the threads left idle while a group's last tiles end (a few
    // tiles' trips each time) cost a small part of it.
    std::size_t tripsPerGroup(std::size_t tiles, std::size_t threads) const;

    // What one round costs in word operations per word of its tile, and a trip's memory.
    static double roundCost(const std::vector<const TableProgram*>& round);
    static constexpr double tripCost = 12;
    // Measured (a further `life` generation at 8192 x 8192, 60 tiles on 15 threads, the machine
    // shared): groups of 4 trips, 16 tiles' trips a thread, kept the threads busy 0.68 to 0.80
    // of the time; one group of all 13 trips, 52 a thread, 0.80 to 0.96.
    static constexpr std::size_t tileTripsPerThread = 64;

private:
    std::size_t roundsPerTrip_;
    bool chosen_;
};

}  // namespace nbrmapc::passes
