// Building decision diagrams level by level from the bottom, searching variable orders, and lowering.
#include "program/decision_diagram.hpp"

#include <algorithm>
#include <bitset>
#include <limits>
#include <numeric>
#include <random>

namespace nbrmapc::passes {
namespace {

using Order = std::array<std::uint8_t, kMaxVariables>;

// The nodes made so far, by level and children: open addressing over a table of
// four times as many places as a diagram of its variables can have nodes. Emptied
// in constant time, since one search builds a diagram for every order it tries.
class UniqueTable {
public:
    explicit UniqueTable(unsigned variables)
        : bits_(variables + 2),
          keys_(std::size_t{1} << bits_),
          ids_(keys_.size()),
          epochs_(keys_.size(), 0) {}

    void clear() { ++epoch_; }

    // The node's id if it is known, otherwise `id`, which it is from now on.
    std::uint16_t findOrAdd(std::uint64_t key, std::uint16_t id) {
        const std::size_t mask = keys_.size() - 1;
        std::size_t h = (key * 0x9e3779b97f4a7c15ull) >> (64 - bits_);
        while (epochs_[h] == epoch_ && keys_[h] != key) h = (h + 1) & mask;
        if (epochs_[h] == epoch_) return ids_[h];
        epochs_[h] = epoch_;
        keys_[h] = key;
        ids_[h] = id;
        return id;
    }

private:
    unsigned bits_;
    std::vector<std::uint64_t> keys_;
    std::vector<std::uint16_t> ids_;
    std::vector<std::uint32_t> epochs_;
    std::uint32_t epoch_ = 1;
};

bool isPlainVariable(const DecisionDiagram::Node& node) {
    return node.low == DecisionDiagram::kFalse && node.high == DecisionDiagram::kTrue;
}

Order identityOrder(unsigned variables) {
    Order order{};
    std::iota(order.begin(), order.begin() + variables, std::uint8_t{0});
    return order;
}

}  // namespace

unsigned DecisionDiagram::cost() const {
    unsigned count = 0;
    for (std::size_t i = 2; i < nodes.size(); ++i) count += isPlainVariable(nodes[i]) ? 0 : 1;
    return count;
}

unsigned DecisionDiagram::selects() const {
    unsigned count = 0;
    for (std::size_t i = 2; i < nodes.size(); ++i)
        count += nodes[i].low > kTrue && nodes[i].high > kTrue ? 1 : 0;
    return count;
}

bool DecisionDiagram::cheaperThan(const DecisionDiagram& other) const {
    const unsigned mine = cost(), theirs = other.cost();
    return mine < theirs || (mine == theirs && selects() < other.selects());
}

namespace {

DecisionDiagram buildDiagram(const TruthTable& table, const Order& order, UniqueTable& unique) {
    const unsigned n = table.variables;
    const std::size_t size = std::size_t{1} << n;
    // Entry j of `level` is the subfunction where the variables read so far take the
    // bits of j, the first-read variable the most significant.
    std::vector<std::uint16_t> level(size);
    for (std::size_t i = 0; i < size; ++i) {
        std::size_t j = 0;
        for (unsigned k = 0; k < n; ++k) j |= (i >> order[k] & 1) << (n - 1 - k);
        level[j] = table.entries[i] != 0 ? DecisionDiagram::kTrue : DecisionDiagram::kFalse;
    }
    DecisionDiagram diagram;
    diagram.order = order;
    diagram.nodes.resize(2, {0, 0, 0});
    unique.clear();
    for (unsigned k = n; k-- > 0;) {
        const std::size_t half = level.size() / 2;
        for (std::size_t m = 0; m < half; ++m) {
            const std::uint16_t low = level[2 * m];
            const std::uint16_t high = level[2 * m + 1];
            if (low == high) {
                level[m] = low;
                continue;
            }
            const auto next = static_cast<std::uint16_t>(diagram.nodes.size());
            level[m] = unique.findOrAdd(std::uint64_t{k} << 32 | std::uint64_t{low} << 16 | high, next);
            if (level[m] == next) diagram.nodes.push_back({order[k], low, high});
        }
        level.resize(half);
    }
    diagram.root = level[0];
    return diagram;
}

}  // namespace

DecisionDiagram bestDiagram(const TruthTable& table) {
    const unsigned n = table.variables;
    UniqueTable unique(n);
    DecisionDiagram best = buildDiagram(table, identityOrder(n), unique);
    auto consider = [&](const Order& order) {
        DecisionDiagram candidate = buildDiagram(table, order, unique);
        if (!candidate.cheaperThan(best)) return false;
        best = std::move(candidate);
        return true;
    };
    if (n <= 5) {
        Order order = identityOrder(n);
        while (std::next_permutation(order.begin(), order.begin() + n)) consider(order);
        return best;
    }
    // A fixed sample, so a table always compiles to the same program.
    std::mt19937 gen(0x5eed);
    Order order = identityOrder(n);
    for (int round = 0; round < 160; ++round) {
        std::shuffle(order.begin(), order.begin() + n, gen);
        consider(order);
    }
    // Then, while one helps, swaps of two variables and moves of one to another place
    // (the moves find the thinning tables' fewest selects).
    for (bool improved = true; improved;) {
        improved = false;
        const Order start = best.order;
        for (unsigned a = 0; a < n; ++a) {
            for (unsigned b = a + 1; b < n; ++b) {
                Order swapped = start;
                std::swap(swapped[a], swapped[b]);
                improved |= consider(swapped);
            }
        }
        const Order from = best.order;
        for (unsigned a = 0; a < n; ++a) {
            for (unsigned b = 0; b < n; ++b) {
                if (a == b) continue;
                std::vector<std::uint8_t> rest(from.begin(), from.begin() + n);
                rest.erase(rest.begin() + a);
                rest.insert(rest.begin() + b, from[a]);
                Order moved = from;
                std::copy(rest.begin(), rest.end(), moved.begin());
                improved |= consider(moved);
            }
        }
    }
    return best;
}

Value lowerDiagram(const DecisionDiagram& diagram, ProgramBuilder& builder, const Value* variables) {
    constexpr Value kNone = std::numeric_limits<Value>::max();
    using Truth = std::bitset<std::size_t{1} << kMaxVariables>;
    // Every node's function at every index, so that a node whose two children are each
    // other's complement becomes one xor of the variable and the low child, and the high
    // child need not be made.
    std::vector<Truth> truth(diagram.nodes.size());
    truth[DecisionDiagram::kTrue].set();
    Truth variable[kMaxVariables];
    for (unsigned k = 0; k < kMaxVariables; ++k) {
        for (std::size_t i = 0; i < truth[0].size(); ++i) variable[k][i] = (i >> k & 1) != 0;
    }
    // Children have lower ids than their parents.
    for (std::size_t id = 2; id < diagram.nodes.size(); ++id) {
        const DecisionDiagram::Node& node = diagram.nodes[id];
        truth[id] =
            (variable[node.variable] & truth[node.high]) | (~variable[node.variable] & truth[node.low]);
    }
    std::vector<Value> values(diagram.nodes.size(), kNone);
    values[DecisionDiagram::kFalse] = ProgramBuilder::zero();
    values[DecisionDiagram::kTrue] = ProgramBuilder::ones();
    // Children before parents; a diagram is at most ten levels deep.
    auto lower = [&](auto& self, std::uint16_t id) -> Value {
        if (values[id] != kNone) return values[id];
        const DecisionDiagram::Node& node = diagram.nodes[id];
        const Value x = variables[node.variable];
        const bool lowConst = node.low <= DecisionDiagram::kTrue;
        const bool highConst = node.high <= DecisionDiagram::kTrue;
        Value v;
        if (lowConst && highConst) {
            v = node.high == DecisionDiagram::kTrue ? x : builder.bitNot(x);
        } else if (highConst) {
            const Value low = self(self, node.low);
            v = node.high == DecisionDiagram::kTrue ? builder.bitOr(x, low) : builder.andNot(low, x);
        } else if (lowConst) {
            const Value high = self(self, node.high);
            v = node.low == DecisionDiagram::kFalse ? builder.bitAnd(x, high) : builder.orNot(high, x);
        } else if (truth[node.high] == ~truth[node.low]) {
            v = builder.bitXor(x, self(self, node.low));
        } else {
            const Value high = self(self, node.high);
            const Value low = self(self, node.low);
            v = builder.select(x, high, low);
        }
        return values[id] = v;
    };
    return lower(lower, diagram.root);
}

}  // namespace nbrmapc::passes
