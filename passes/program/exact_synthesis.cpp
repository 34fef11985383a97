// Exhaustive search for the shortest circuit of a small function, gates placed in a canonical order.
#include "program/exact_synthesis.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace nbrmapc::passes {
namespace {

// Gates tried before a search gives up, well under a second; every search of up to four
// gates on five inputs ends before it, in about a tenth of a second.
constexpr std::uint64_t kBudget = 60'000'000;

// The two-operand forms, each a gate on operands x < y: both orders of the
// asymmetric ones.
enum class Form : std::uint8_t { andXY, orXY, xorXY, xAndNotY, yAndNotX, xOrNotY, yOrNotX };
constexpr Form kForms[] = {Form::andXY,    Form::orXY,    Form::xorXY,  Form::xAndNotY,
                           Form::yAndNotX, Form::xOrNotY, Form::yOrNotX};

std::uint32_t apply(Form form, std::uint32_t x, std::uint32_t y) {
    switch (form) {
        case Form::andXY: return x & y;
        case Form::orXY: return x | y;
        case Form::xorXY: return x ^ y;
        case Form::xAndNotY: return x & ~y;
        case Form::yAndNotX: return y & ~x;
        case Form::xOrNotY: return x | ~y;
        case Form::yOrNotX: return y | ~x;
    }
    return 0;
}

Circuit::Gate gateOf(Form form, std::uint8_t x, std::uint8_t y) {
    switch (form) {
        case Form::andXY: return {Opcode::andOp, x, y};
        case Form::orXY: return {Opcode::orOp, x, y};
        case Form::xorXY: return {Opcode::xorOp, x, y};
        case Form::xAndNotY: return {Opcode::andNot, x, y};
        case Form::yAndNotX: return {Opcode::andNot, y, x};
        case Form::xOrNotY: return {Opcode::orNot, x, y};
        case Form::yOrNotX: return {Opcode::orNot, y, x};
    }
    return {Opcode::andOp, x, y};
}

class Search {
public:
    Search(unsigned variables, std::uint32_t target, std::uint32_t cares)
        : full_(variables >= 5 ? ~std::uint32_t{0} : (std::uint32_t{1} << (1u << variables)) - 1),
          target_(target & full_),
          cares_(cares & full_),
          inputs_(2 + variables) {
        values_.push_back(0);
        values_.push_back(full_);
        for (unsigned k = 0; k < variables; ++k) {
            std::uint32_t v = 0;
            for (unsigned i = 0; i < (1u << variables); ++i) v |= std::uint32_t{(i >> k & 1) != 0} << i;
            values_.push_back(v);
        }
        uses_.assign(values_.size(), 1);  // only gates must be read
    }

    // Exactly `gates` gates whose last is the target, if there is such a circuit.
    bool find(unsigned gates) {
        gates_.clear();
        keys_.clear();
        return place(gates);
    }
    bool exhausted() const { return tried_ > kBudget; }
    bool matches(std::uint32_t v) const { return ((v ^ target_) & cares_) == 0; }
    std::uint32_t operand(unsigned v) const { return values_[v]; }

    Circuit circuit() const {
        Circuit c;
        for (const auto& [form, x, y] : gates_) c.gates.push_back(gateOf(form, x, y));
        c.result = static_cast<std::uint8_t>(inputs_ + gates_.size() - 1);
        return c;
    }

private:
    struct Placed {
        Form form;
        std::uint8_t x, y;
    };

    // Places the next gate, with `left` gates still to place, this one among them.
    bool place(unsigned left) {
        const auto count = static_cast<unsigned>(values_.size());
        unsigned dangling = 0;
        for (unsigned v = inputs_; v < count; ++v) dangling += uses_[v] == 0;
        // Each gate reads at most two dangling values and leaves itself dangling; at the
        // end only the last may be.
        if (dangling > left + 1) return false;
        const bool last = left == 1;
        const unsigned previous = count - 1;
        for (unsigned y = 1; y < count; ++y) {
            for (unsigned x = 0; x < y; ++x) {
                const unsigned read = (uses_[x] == 0) + (uses_[y] == 0);
                if (dangling - read + 1 > left) continue;  // too many left unread
                // Two gates in a row that do not depend on each other are placed in one order only.
                const bool dependsOnPrevious = count > inputs_ && (x == previous || y == previous);
                for (const Form form : kForms) {
                    const unsigned key = (y * 64 + x) * 8 + static_cast<unsigned>(form);
                    if (count > inputs_ && !dependsOnPrevious && key <= keys_.back()) continue;
                    ++tried_;
                    const std::uint32_t v = apply(form, values_[x], values_[y]) & full_;
                    if (last) {
                        if (!matches(v)) continue;
                        gates_.push_back({form, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
                        return true;
                    }
                    if (v == 0 || v == full_ ||
                        std::find(values_.begin(), values_.end(), v) != values_.end()) {
                        continue;
                    }
                    if (tried_ > kBudget) return false;
                    gates_.push_back({form, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)});
                    keys_.push_back(key);
                    values_.push_back(v);
                    ++uses_[x];
                    ++uses_[y];
                    uses_.push_back(0);
                    if (place(left - 1)) return true;
                    uses_.pop_back();
                    --uses_[x];
                    --uses_[y];
                    values_.pop_back();
                    keys_.pop_back();
                    gates_.pop_back();
                }
            }
        }
        return false;
    }

    std::uint32_t full_, target_, cares_;
    unsigned inputs_;
    std::vector<std::uint32_t> values_;
    std::vector<unsigned> uses_;
    std::vector<Placed> gates_;
    std::vector<unsigned> keys_;
    std::uint64_t tried_ = 0;
};

}  // namespace

Value Circuit::emit(ProgramBuilder& builder, const Value* variables, unsigned inputs) const {
    std::vector<Value> values = {ProgramBuilder::zero(), ProgramBuilder::ones()};
    for (unsigned k = 0; k < inputs; ++k) values.push_back(variables[k]);
    for (const Gate& g : gates) {
        const Value a = values[g.a], b = values[g.b];
        switch (g.opcode) {
            case Opcode::andOp: values.push_back(builder.bitAnd(a, b)); break;
            case Opcode::orOp: values.push_back(builder.bitOr(a, b)); break;
            case Opcode::xorOp: values.push_back(builder.bitXor(a, b)); break;
            case Opcode::andNot: values.push_back(builder.andNot(a, b)); break;
            case Opcode::orNot: values.push_back(builder.orNot(a, b)); break;
            default: values.push_back(builder.bitNot(a)); break;
        }
    }
    return values[result];
}

std::optional<Circuit> shortestCircuit(const SmallFunction& function, unsigned limit) {
    if (function.variables > 5) return std::nullopt;
    Search search(function.variables, function.values, function.cares);
    Search complement(function.variables, ~function.values, function.cares);
    const auto operands = static_cast<std::uint8_t>(2 + function.variables);
    // No gate: a constant or an input; one: the not of an input.
    for (std::uint8_t v = 0; v < operands; ++v) {
        if (search.matches(search.operand(v))) return Circuit{{}, v};
    }
    for (std::uint8_t v = 2; v < operands && limit >= 1; ++v) {
        if (complement.matches(complement.operand(v))) return Circuit{{{Opcode::notOp, v, v}}, operands};
    }
    for (unsigned gates = 1; gates <= limit; ++gates) {
        if (search.find(gates)) return search.circuit();
        // Or one gate fewer and a not.
        if (gates >= 2 && complement.find(gates - 1)) {
            Circuit c = complement.circuit();
            c.gates.push_back({Opcode::notOp, c.result, c.result});
            c.result = static_cast<std::uint8_t>(operands + c.gates.size() - 1);
            return c;
        }
        if (search.exhausted() || complement.exhausted()) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Circuit> cachedShortestCircuit(const SmallFunction& function, unsigned limit) {
    using Key = std::tuple<unsigned, std::uint32_t, std::uint32_t, unsigned>;
    static std::mutex mutex;
    static std::map<Key, std::optional<Circuit>> known;
    const Key key{function.variables, function.values & function.cares, function.cares, limit};
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (const auto found = known.find(key); found != known.end()) return found->second;
    }
    std::optional<Circuit> circuit = shortestCircuit(function, limit);
    const std::lock_guard<std::mutex> lock(mutex);
    if (known.size() >= 4096) known.clear();  // random tables must not grow it without end
    known.emplace(key, circuit);
    return circuit;
}

}  // namespace nbrmapc::passes
