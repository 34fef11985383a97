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
// the first and of the last row the index of its strip root among them.
struct StripBorder {
    std::vector<std::uint32_t> roots;
    std::vector<std::uint32_t> firstRow, lastRow;
};

std::vector<std::uint32_t> rowRoots(const RunForest& forest, std::size_t r) {
    std::vector<std::uint32_t> roots;
    for (std::uint32_t i = forest.rowStart(r); i < forest.rowStart(r + 1); ++i)
        roots.push_back(forest.stripRoot(i));
    return roots;
}

std::vector<std::uint32_t> indicesIn(const std::vector<std::uint32_t>& sorted,
                                     const std::vector<std::uint32_t>& of) {
    std::vector<std::uint32_t> indices(of.size());
    for (std::size_t k = 0; k < of.size(); ++k) {
        indices[k] = static_cast<std::uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), of[k]) -
                                                sorted.begin());
    }
    return indices;
}

StripBorder borderOf(const RunForest& forest, std::size_t strip) {
    const std::size_t first = forest.stripStarts()[strip], last = forest.stripStarts()[strip + 1] - 1;
    StripBorder border;
    const std::vector<std::uint32_t> firstRoots = rowRoots(forest, first), lastRoots = rowRoots(forest, last);
    border.roots = firstRoots;
    border.roots.insert(border.roots.end(), lastRoots.begin(), lastRoots.end());
    std::sort(border.roots.begin(), border.roots.end());
    border.roots.erase(std::unique(border.roots.begin(), border.roots.end()), border.roots.end());
    border.firstRow = indicesIn(border.roots, firstRoots);
    border.lastRow = indicesIn(border.roots, lastRoots);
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
