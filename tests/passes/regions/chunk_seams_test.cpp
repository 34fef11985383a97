// Chunks labelled one by one and merged along their seams, as the header describes, against the
// whole image labelled at once; and the seam pairs and the relabelling on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>

#include "nbrmapc_passes/connected_regions.hpp"
#include "passes/regions/region_images.hpp"
#include "passes/regions/region_reference.hpp"
#include "support/case_names.hpp"

namespace nbrmapc_test {
namespace {

namespace np = nbrmapc::passes;

// Cuts an image into chunks, labels each one separately, joins the labels that touch across seams
// and corners, and expects exactly the reference labelling of the whole image. Labels and
// first-pixel tables of the chunks come first; seam pairs then feed a union-find over (chunk,
// label) nodes, and each joined set gets the member with the earliest first pixel as its leader.
// Counting leaders in scan order gives the final numbers, which relabelRegions writes into place.
// Two further groups of tests check the seam pairs and the relabelling on small arrays worked out
// by hand.
struct Chunk {
    std::size_t row0, column0, rows, columns;
    std::vector<std::int32_t> labels;  // row-major, rows x columns
    np::RegionTable table;
    std::int32_t at(std::size_t r, std::size_t c) const { return labels[r * columns + c]; }
};

// Returns the start of each piece followed by the length itself, so neighbouring entries bound a
// piece and the last piece may be shorter. cutsOf(45, 7) gives 0, 7, 14, 21, 28, 35, 42, 45: seven
// pieces, the last of 3. The piece must be positive, or the loop would not end.
std::vector<std::size_t> cutsOf(std::size_t length, std::size_t piece) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < length; at += piece) cuts.push_back(at);
    cuts.push_back(length);
    return cuts;
}

// A label of a chunk, as the merge sees it.
using Node = std::pair<std::size_t, std::int32_t>;  // chunk, label

// A union-find whose nodes appear in the map only once they are joined. A label that touches no
// other chunk therefore has no entry, and find returns it unchanged; absorbedInto relies on that
// absence.
struct Merge {
    std::map<Node, Node> parent;
    Node find(Node x) {
        while (parent.count(x) && parent[x] != x) x = parent[x];
        return x;
    }
    void join(Node a, Node b) {
        // emplace keeps an existing parent, so a label that occurs in several pairs does not lose
        // its earlier joins.
        parent.emplace(a, a);
        parent.emplace(b, b);
        a = find(a), b = find(b);
        // The larger root goes under the smaller, so parents never form a cycle. The root is thus
        // the least (chunk, label) of its set, which need not be the member whose pixel comes
        // first in the image.
        if (a != b) parent[std::max(a, b)] = std::min(a, b);
    }
};

struct ChunkCase {
    std::string name;
    RegionImage image;
    std::size_t chunkRows, chunkColumns;
};

// GoogleTest picks this up when it prints a parameter, so messages show the case name rather than
// the object's bytes.
void PrintTo(const ChunkCase& test, std::ostream* out) { *out << test.name; }

class ChunkedLabels : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedLabels, MergedAlongSeamsEqualTheWholeImage) {
    const ChunkCase& test = GetParam();
    const RegionImage& image = test.image;
    const std::vector<std::size_t> rowCuts = cutsOf(image.rows, test.chunkRows);
    const std::vector<std::size_t> columnCuts = cutsOf(image.columns, test.chunkColumns);
    const std::size_t bandCount = rowCuts.size() - 1, across = columnCuts.size() - 1;
    for (const np::Connectivity connectivity : {np::Connectivity::four, np::Connectivity::eight}) {
        SCOPED_TRACE(static_cast<int>(connectivity));
        // 1. Each chunk on its own, read in place from the whole image.
        std::vector<Chunk> chunks;
        for (std::size_t i = 0; i < bandCount; ++i) {
            for (std::size_t j = 0; j < across; ++j) {
                Chunk chunk{rowCuts[i],
                            columnCuts[j],
                            rowCuts[i + 1] - rowCuts[i],
                            columnCuts[j + 1] - columnCuts[j],
                            {},
                            {}};
                chunk.labels.resize(chunk.rows * chunk.columns);
                // The view starts at the chunk's first pixel and steps by the full image width
                // from row to row, so nothing is copied.
                const np::ByteImage view{image.pixels.data() + chunk.row0 * image.columns + chunk.column0,
                                         chunk.rows, chunk.columns,
                                         static_cast<std::ptrdiff_t>(image.columns), 1};
                // Strips of two rows make taller chunks join strips inside themselves as well,
                // before any chunk meets another.
                np::labelRegions(view, connectivity,
                                 {chunk.labels.data(), static_cast<std::ptrdiff_t>(chunk.columns)},
                                 np::RegionOptions{2}, &chunk.table);
                chunks.push_back(std::move(chunk));
            }
        }
        // Chunks were stored band by band, so chunk (i, j) has number i * across + j. The joins
        // below use the same number as the first half of a node; both must change together.
        const auto chunkAt = [&](std::size_t i, std::size_t j) -> const Chunk& {
            return chunks[i * across + j];
        };
        // 2 and 3. The pairs across every seam and corner, joined.
        Merge merge;
        const auto joinPairs = [&](std::size_t near, std::size_t far, const auto& pairs) {
            for (const auto& [a, b] : pairs) merge.join({near, a}, {far, b});
        };
        for (std::size_t i = 0; i < bandCount; ++i) {
            for (std::size_t j = 0; j < across; ++j) {
                const Chunk& here = chunkAt(i, j);
                // The vertical seam pairs the last column here with the first column to the right.
                // Each side steps by its own chunk's width, since the last chunk of a band can be
                // narrower.
                if (j + 1 < across) {
                    const Chunk& right = chunkAt(i, j + 1);
                    joinPairs(i * across + j, i * across + j + 1,
                              np::seamLabelPairs(
                                  &here.labels[here.columns - 1], static_cast<std::ptrdiff_t>(here.columns),
                                  right.labels.data(), static_cast<std::ptrdiff_t>(right.columns), here.rows,
                                  connectivity));
                }
                // The last band has nothing below it, but its vertical seams have been joined
                // already, so this check has to come after them.
                if (i + 1 == bandCount) continue;
                const Chunk& below = chunkAt(i + 1, j);
                joinPairs(i * across + j, (i + 1) * across + j,
                          np::seamLabelPairs(&here.labels[(here.rows - 1) * here.columns], 1,
                                             below.labels.data(), 1, here.columns, connectivity));
                // Under four-connectivity diagonal pixels do not touch, so the corners matter only
                // for eight.
                if (connectivity == np::Connectivity::four) continue;
                // A seam line ends at the chunk's corner, and the pixel diagonally beyond it lies
                // in a chunk that shares no seam with this one. That single pair is joined by
                // hand, provided neither pixel is background.
                const std::int32_t corner = here.at(here.rows - 1, here.columns - 1);
                if (j + 1 < across && corner != 0 && chunkAt(i + 1, j + 1).at(0, 0) != 0) {
                    merge.join({i * across + j, corner},
                               {(i + 1) * across + j + 1, chunkAt(i + 1, j + 1).at(0, 0)});
                }
                // The other diagonal, from the bottom left pixel here to the top right pixel of
                // the chunk below and to the left. In the first column there is no such chunk; the
                // reference is bound to this chunk just to have a target, and j > 0 keeps it from
                // being used.
                const Chunk& belowLeft = j > 0 ? chunkAt(i + 1, j - 1) : here;
                if (j > 0 && here.at(here.rows - 1, 0) != 0 && belowLeft.at(0, belowLeft.columns - 1) != 0) {
                    merge.join({i * across + j, here.at(here.rows - 1, 0)},
                               {(i + 1) * across + j - 1, belowLeft.at(0, belowLeft.columns - 1)});
                }
            }
        }
        // Table entries are relative to the chunk and indexed by label minus one. Adding the
        // chunk's origin gives image coordinates, and pairs of row and column compare in scan
        // order.
        const auto firstPixel = [&](const Node& node) {
            const Chunk& chunk = chunks[node.first];
            const auto k = static_cast<std::size_t>(node.second - 1);
            return std::make_pair(chunk.row0 + chunk.table.firstRows[k],
                                  chunk.column0 + chunk.table.firstColumns[k]);
        };
        std::map<Node, Node> first;  // set root -> member with the least first pixel
        for (const auto& [node, unused] : merge.parent) {
            // The first member seen is a provisional leader, replaced by one that starts earlier.
            // If chunk 0 meets a component in row 5 and chunk 1 holds its pixel in row 0, the root
            // is in chunk 0 but the leader is in chunk 1.
            auto [at, fresh] = first.emplace(merge.find(node), node);
            if (!fresh && firstPixel(node) < firstPixel(at->second)) at->second = node;
        }
        // Null means the label keeps a number of its own, either because it was never joined or
        // because it leads its set. The pointer stays valid because the map of leaders no longer
        // changes.
        const auto absorbedInto = [&](const Node& node) -> const Node* {
            if (!merge.parent.count(node)) return nullptr;
            const Node& leader = first.at(merge.find(node));
            return leader == node ? nullptr : &leader;
        };
        // 4. Labels not absorbed, counted per image row and chunk column; prefix sums give bases.
        std::vector<std::size_t> before(image.rows * across + 1, 0);
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            for (std::size_t k = 0; k < chunks[c].table.firstRows.size(); ++k) {
                if (absorbedInto({c, static_cast<std::int32_t>(k + 1)})) continue;
                // The index is shifted by one so that the prefix sum excludes a slot's own labels.
                // With three chunks across, image row 4 and chunk column 1 are slot 13 and are
                // counted at index 14; afterwards before[13] holds the number of leaders in
                // earlier slots.
                ++before[1 + (chunks[c].row0 + chunks[c].table.firstRows[k]) * across + c % across];
            }
        }
        std::partial_sum(before.begin(), before.end(), before.begin());
        std::map<Node, std::int32_t> imageLabel;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            std::vector<std::size_t> seenInRow(chunks[c].rows, 0);
            for (std::size_t k = 0; k < chunks[c].table.firstRows.size(); ++k) {
                const Node node{c, static_cast<std::int32_t>(k + 1)};
                if (absorbedInto(node)) continue;
                const std::size_t row = chunks[c].table.firstRows[k];
                // Leaders that start in the same row of the same chunk follow in label order,
                // which is their order of columns. With five leaders in earlier slots, the second
                // one here gets 1 + 5 + 1 = 7.
                imageLabel[node] = static_cast<std::int32_t>(
                    1 + before[(chunks[c].row0 + row) * across + c % across] + seenInRow[row]++);
            }
        }
        // 5. Each chunk relabelled into its place in the image.
        std::vector<std::int32_t> labels(image.rows * image.columns, -1);
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const Chunk& chunk = chunks[c];
            // One entry more than there are labels: entry 0 stays 0, so background remains
            // background.
            std::vector<std::int32_t> table(chunk.table.firstRows.size() + 1, 0);
            for (std::size_t k = 1; k < table.size(); ++k) {
                const Node node{c, static_cast<std::int32_t>(k)};
                const Node* leader = absorbedInto(node);
                // at() throws if a leader was never numbered, where operator[] would quietly
                // supply 0 and turn the component into background.
                table[k] = imageLabel.at(leader ? *leader : node);
            }
            np::relabelRegions({chunk.labels.data(), chunk.rows, chunk.columns,
                                static_cast<std::ptrdiff_t>(chunk.columns), 1},
                               table.data(), table.size(),
                               {labels.data() + chunk.row0 * image.columns + chunk.column0,
                                static_cast<std::ptrdiff_t>(image.columns)});
        }
        // Compares the numbers themselves, not just the partition. A pixel that no chunk wrote
        // still holds -1 and fails as well.
        EXPECT_EQ(labels, setComponents(image, connectivity == np::Connectivity::eight).labels);
    }
}

// The shapes stress different parts: chunks of one pixel turn each adjacency into a seam or a
// corner, a spiral can cross the same seams again and again, and a filled image must collapse to
// the single label 1. Images one pixel wide or high have seams in one direction only.
std::vector<ChunkCase> chunkCases() {
    return {{"random40_chunks7x10", randomRegionImage(45, 61, 0.4, 3), 7, 10},
            {"random60_chunks13x33", randomRegionImage(70, 131, 0.6, 4), 13, 33},
            {"random60_chunks1x1", randomRegionImage(9, 11, 0.6, 5), 1, 1},
            {"blobs_chunks17x64", blobImage(150, 190, 40, 6), 17, 64},
            {"spiral_chunks9x12", spiralImage(61, 2), 9, 12},
            {"set_chunks5x5", filledImage(23, 21, 1), 5, 5},
            {"one_row_chunks1x7", randomRegionImage(1, 50, 0.7, 8), 1, 7},
            {"one_column_chunks5x1", randomRegionImage(50, 1, 0.7, 9), 5, 1}};
}

INSTANTIATE_TEST_SUITE_P(Images, ChunkedLabels, testing::ValuesIn(chunkCases()), caseName<ChunkCase>);

TEST(SeamLabelPairs, EightAlsoPairsTheDiagonalNeighbours) {
    const std::int32_t near[] = {1, 0, 0, 2, 2, 0, 3};
    const std::int32_t far[] = {0, 4, 0, 5, 0, 0, 0};
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    // Only position 3 has a label on both lines.
    EXPECT_EQ(np::seamLabelPairs(near, 1, far, 1, 7, np::Connectivity::four), (Pairs{{2, 5}}));
    // Position 0 on the near line also meets position 1 on the far line, giving 1 and 4. Label 2
    // touches 5 both straight across and diagonally from position 4, but the pair is expected
    // once.
    EXPECT_EQ(np::seamLabelPairs(near, 1, far, 1, 7, np::Connectivity::eight), (Pairs{{1, 4}, {2, 5}}));
}

TEST(SeamLabelPairs, ReadsLinesWithTheirStrides) {
    // Two columns of a 3 x 2 image: the first is near, the second far.
    const std::int32_t image[] = {1, 0, 0, 6, 2, 7};
    using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(np::seamLabelPairs(image, 2, image + 1, 2, 3, np::Connectivity::four), (Pairs{{2, 7}}));
    EXPECT_EQ(np::seamLabelPairs(image, 2, image + 1, 2, 3, np::Connectivity::eight),
              (Pairs{{1, 6}, {2, 6}, {2, 7}}));
}

TEST(RelabelRegions, NamesTheFirstLabelOutsideTheTable) {
    const std::int32_t labels[] = {0, 1, 2, 1, 5, -1};
    const std::int32_t table[] = {0, 10, 20};
    std::int32_t out[6];
    try {
        // Three entries allow labels 0 to 2. Both 5 and -1 are outside, and the message must name
        // 5, which comes first in reading order.
        np::relabelRegions({labels, 2, 3, 3, 1}, table, 3, {out, 3});
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "relabel: label 5 is outside the table of 3 entries");
    }
    // The first row alone stays within the table, so the same arrays now pass.
    np::relabelRegions({labels, 1, 3, 3, 1}, table, 3, {out, 3});
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 3), (std::vector<std::int32_t>{0, 10, 20}));
}

}  // namespace
}  // namespace nbrmapc_test
