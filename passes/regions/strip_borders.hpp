// Joining strips along their borders: a union-find over only the strip roots found on border rows.
#pragma once

#include <cstdint>
#include <vector>

namespace nbrmapc::passes::regions {

class RunForest;

// A strip root that the borders link under another component's root.
struct BorderLink {
    std::uint32_t stripRoot;
    std::uint32_t root;  // the least run of the joined component: its root
};

// Every strip root that touching runs across the strip borders join into a component of a smaller
// root, in ascending order, for a forest whose strips are built and not yet joined. The nodes of
// its union-find are only the strip roots of the strips' first and last rows, numbered in run
// order, so it works in cache whatever the image's size, and linking the larger node under the
// smaller links the larger run under the smaller.
std::vector<BorderLink> joinStripBorders(const RunForest& forest);

}  // namespace nbrmapc::passes::regions
