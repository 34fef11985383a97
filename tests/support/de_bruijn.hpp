// Test support: a column triple in which every 3-by-3 neighbourhood occurs, at rows the test can shift.
#pragma once

#include <cstdint>
#include <vector>

namespace nbrmapc_test {

// The de Bruijn sequence of order n over k symbols: a cyclic sequence of
// length k^n in which every run of n symbols occurs exactly once.
inline std::vector<unsigned> deBruijn(unsigned k, unsigned n) {
    std::vector<unsigned> sequence;
    std::vector<unsigned> a(k * n, 0);
    // The classic recursive construction from Lyndon words.
    auto build = [&](auto&& self, unsigned t, unsigned p) -> void {
        if (t > n) {
            if (n % p == 0) sequence.insert(sequence.end(), a.begin() + 1, a.begin() + p + 1);
            return;
        }
        a[t] = a[t - p];
        self(self, t + 1, p);
        for (unsigned j = a[t - p] + 1; j < k; ++j) {
            a[t] = j;
            self(self, t + 1, t);
        }
    };
    build(build, 1, 1);
    return sequence;
}

// Three columns of `rows` pixels, column-major, whose rows from `shift` + 1 on
// run through every 3-by-3 neighbourhood once: row r's three pixels are the
// bits of one symbol of the order-3 sequence over 8 symbols, so three
// consecutive rows are every 9-bit pattern in turn. Rows before `shift` are
// clear; the sequence repeats, so `rows` >= `shift` + 514 covers every pattern.
inline std::vector<std::uint8_t> everyNeighbourhood(std::uint64_t rows, std::uint64_t shift,
                                                    std::uint8_t setByte) {
    const std::vector<unsigned> symbols = deBruijn(8, 3);
    std::vector<std::uint8_t> columns(3 * rows, 0);
    for (std::uint64_t r = shift; r < rows; ++r) {
        const unsigned symbol = symbols[(r - shift) % symbols.size()];
        for (unsigned c = 0; c < 3; ++c) columns[c * rows + r] = (symbol >> c & 1) != 0 ? setByte : 0;
    }
    return columns;
}

}  // namespace nbrmapc_test
