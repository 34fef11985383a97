// The border union-find: border strip roots gathered per strip in parallel, then linked in order.
#include "regions/strip_borders.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <numeric>

#include "regions/run_forest.hpp"

namespace nbrmapc::passes::regions {
namespace {

// One strip's border rows: their strip roots, ascending and each once, and for each run of
// the first and of the last row the index of its strip root among them. A first-row run's strip
// root is a first-row run too, so the first row's runs come first, whole, and only the last
// row's deeper roots need sorting.
struct StripBorder {
    std::vector<std::uint32_t> roots;
    std::vector<std::uint32_t> firstRow, lastRow;
};

StripBorder borderOf(const RunForest& forest, std::size_t strip) {
    const std::size_t first = forest.stripStarts()[strip], last = forest.stripStarts()[strip + 1] - 1;
    const std::uint32_t firstBegin = forest.rowStart(first), firstEnd = forest.rowStart(first + 1);
    StripBorder border;
    for (std::uint32_t i = firstBegin; i < firstEnd; ++i) {
        border.roots.push_back(i);
        border.firstRow.push_back(forest.stripRoot(i) - firstBegin);
    }
    std::vector<std::uint32_t> deeper;
    for (std::uint32_t i = forest.rowStart(last); i < forest.rowStart(last + 1); ++i) {
        if (forest.stripRoot(i) >= firstEnd) deeper.push_back(forest.stripRoot(i));
    }
    std::sort(deeper.begin(), deeper.end());
    deeper.erase(std::unique(deeper.begin(), deeper.end()), deeper.end());
    for (std::uint32_t i = forest.rowStart(last); i < forest.rowStart(last + 1); ++i) {
        const std::uint32_t root = forest.stripRoot(i);
        border.lastRow.push_back(
            root < firstEnd ? root - firstBegin
                            : firstEnd - firstBegin +
                                  static_cast<std::uint32_t>(
                                      std::lower_bound(deeper.begin(), deeper.end(), root) - deeper.begin()));
    }
    border.roots.insert(border.roots.end(), deeper.begin(), deeper.end());
    return border;
}

struct NodeLinks {
    std::vector<std::uint32_t> up;
    std::uint32_t find(std::uint32_t x) {
        while (up[x] != x) {
            up[x] = up[up[x]];
            x = up[x];
        }
        return x;
    }
    void join(std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        up[std::max(a, b)] = std::min(a, b);
    }
};

}  // namespace

std::vector<BorderLink> joinStripBorders(const RunForest& forest) {
    const std::size_t strips = forest.stripCount();
    if (strips < 2) return {};
    std::vector<StripBorder> borders(strips);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, strips, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t s = range.begin(); s < range.end(); ++s)
                              borders[s] = borderOf(forest, s);
                      });
    std::vector<std::uint32_t> base(strips + 1, 0);
    for (std::size_t s = 0; s < strips; ++s)
        base[s + 1] = base[s] + static_cast<std::uint32_t>(borders[s].roots.size());
    NodeLinks nodes{std::vector<std::uint32_t>(base.back())};
    std::iota(nodes.up.begin(), nodes.up.end(), 0);
    const std::uint64_t reach = forest.eight() ? 1 : 0;
    for (std::size_t s = 1; s < strips; ++s) {
        const std::size_t r = forest.stripStarts()[s];
        const std::uint32_t aboveStart = forest.rowStart(r - 1), hereStart = forest.rowStart(r);
        std::uint32_t above = aboveStart, here = hereStart;
        while (above < hereStart && here < forest.rowStart(r + 1)) {
            const std::uint64_t aboveEnd = forest.runEnd(above), hereEnd = forest.runEnd(here);
            if (forest.runBegin(above) < hereEnd + reach && forest.runBegin(here) < aboveEnd + reach) {
                nodes.join(base[s - 1] + borders[s - 1].lastRow[above - aboveStart],
                           base[s] + borders[s].firstRow[here - hereStart]);
            }
            // The run that ends first can touch nothing further on in the other row.
            if (aboveEnd <= hereEnd) {
                ++above;
            } else {
                ++here;
            }
        }
    }
    std::vector<BorderLink> links;
    for (std::size_t s = 0; s < strips; ++s) {
        for (std::uint32_t k = 0; k < borders[s].roots.size(); ++k) {
            const std::uint32_t root = nodes.find(base[s] + k);
            if (root == base[s] + k) continue;
            const std::size_t rootStrip = std::upper_bound(base.begin(), base.end(), root) - base.begin() - 1;
            links.push_back({borders[s].roots[k], borders[rootStrip].roots[root - base[rootStrip]]});
        }
    }
    return links;
}

}  // namespace nbrmapc::passes::regions
