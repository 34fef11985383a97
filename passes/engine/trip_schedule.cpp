// The rounds of a trip through memory, chosen to weigh the halo's passes against the trips' memory.
#include "engine/trip_schedule.hpp"

#include <algorithm>
#include <cmath>

namespace nbrmapc::passes {
namespace {

// A pass's own work beyond its program, per word: the column and its two neighbours staged, the
// output written and compared (measured: a trip of one `life` generation cost about half a round
// on one core, with 16 operations of program).
constexpr double passOverhead = 8;

constexpr std::size_t mostRoundsPerTrip = 64;

}  // namespace

double TripSchedule::roundCost(const std::vector<const TableProgram*>& round) {
    double cost = 0;
    for (const TableProgram* program : round)
        cost += static_cast<double>(program->operationCount()) + passOverhead;
    return cost;
}

TripSchedule::TripSchedule(const std::vector<const TableProgram*>& round, std::size_t given,
                           std::size_t tileSide)
    : roundsPerTrip_(std::max<std::size_t>(given, 1)), chosen_(given == 0) {
    if (!chosen_) return;
    std::size_t reach = 0;  // columns before and after that a round's passes read, together
    for (const TableProgram* program : round) reach += program->entryCount() == 512 ? 2 : 1;
    const double side = static_cast<double>(std::max<std::size_t>(tileSide, 1));
    const double best = std::sqrt(2 * tripCost * side / (roundCost(round) * static_cast<double>(reach)));
    // A trip that reaches no further than a neighbour's core keeps stable tiles skippable.
    const std::size_t skippable = std::max<std::size_t>(1, tileSide / std::max<std::size_t>(reach, 1));
    roundsPerTrip_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(best)), 1,
                                             std::min(mostRoundsPerTrip, skippable));
}

std::size_t TripSchedule::tripsFor(std::size_t rounds) const {
    if (!chosen_) return (rounds + roundsPerTrip_ - 1) / roundsPerTrip_;
    return std::max<std::size_t>(1, (rounds + roundsPerTrip_ / 2) / roundsPerTrip_);
}

std::size_t TripSchedule::nextTrip(std::size_t remaining) const {
    const std::size_t trips = std::max<std::size_t>(1, tripsFor(remaining));
    return (remaining + trips - 1) / trips;
}

std::size_t TripSchedule::tripsPerGroup(std::size_t tiles, std::size_t threads) const {
    if (!chosen_) return 1;
    const std::size_t wanted = tileTripsPerThread * std::max<std::size_t>(threads, 1);
    return std::max<std::size_t>(4, (wanted + tiles - 1) / std::max<std::size_t>(tiles, 1));
}

}  // namespace nbrmapc::passes
