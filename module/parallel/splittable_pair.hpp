// A TBB range that splits two column ranges in lock step: the image and its output.
#pragma once

#include <tbb/blocked_range.h>  // tbb::split

namespace rkit {

// Both members halve their own columns at every split. The launcher pairs an
// image with an output of the same shape, so the halves stay column-aligned:
// an output piece covers exactly the columns of its input piece.
template <typename A, typename B>
class SplittablePair {
public:
    SplittablePair(const A& firstRange, const B& secondRange) : first(firstRange), second(secondRange) {}
    SplittablePair(const SplittablePair&) = default;
    SplittablePair(SplittablePair& source, tbb::split split)
        : first(source.first, split), second(source.second, split) {}

    bool empty() const { return first.empty() || second.empty(); }
    bool is_divisible() const { return first.is_divisible() && second.is_divisible(); }

    A first;   // over the input image
    B second;  // over the output
};

}  // namespace rkit
