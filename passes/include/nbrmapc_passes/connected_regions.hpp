// Connected regions of a binary image: labels numbered as scipy.ndimage.label numbers them, the
// operations built on them, and the pieces a labelling cut into chunks merges along its seams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nbrmapc::passes {

// Which pixels touch: the four that share a side, or the eight that share a side or a corner.
enum class Connectivity { four = 4, eight = 8 };

// A 2-d image as NumPy holds it, in any layout: pixel (row, column) is the byte at
// data + row * rowStride + column * columnStride, any non-zero byte set. Rows are the scan lines:
// "C order" is row by row, each row left to right, whatever the memory order.
struct ByteImage {
    const std::uint8_t* data;
    std::size_t rows;
    std::size_t columns;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t columnStride;
};

// Where a result goes: pixel (row, column) at data[row * rowStride + column], as many rows and
// columns as the input has.
struct LabelOutput {
    std::int32_t* data;
    std::ptrdiff_t rowStride;
    bool zeroed = false;  // it holds zeros already: labelRegions writes only the labelled pixels
};
struct ByteOutput {
    std::uint8_t* data;  // written 0 or 1
    std::ptrdiff_t rowStride;
};

// A labelled image to read: pixel (row, column) at data[row * rowStride + column * columnStride].
struct LabelImage {
    const std::int32_t* data;
    std::size_t rows;
    std::size_t columns;
    std::ptrdiff_t rowStride;
    std::ptrdiff_t columnStride;
};

// How the work is cut; zeros mean "choose for this machine". Each strip of rows is labelled by
// one task on its own, then the strips are joined along their borders.
struct RegionOptions {
    std::size_t stripRows = 0;
};

// For label k (1 to the count) at index k - 1: its first pixel in C order and how many pixels it
// has. Labels are numbered in the order of their first pixels, so firstRows never decreases.
struct RegionTable {
    std::vector<std::uint64_t> firstRows;
    std::vector<std::uint64_t> firstColumns;
    std::vector<std::uint64_t> pixelCounts;
};

// Labels the components of the set pixels: 0 for the clear ones, 1, 2, ... for the components
// in the order of their first pixels in C order, exactly as scipy.ndimage.label does with the
// cross (four) or the full 3-by-3 (eight) as its structure. Returns the number of components;
// fills `table` where one is given. Throws std::length_error where the count would not fit an
// int32 label.
std::size_t labelRegions(const ByteImage& image, Connectivity connectivity, const LabelOutput& out,
                         const RegionOptions& options = {}, RegionTable* table = nullptr);

// The same for the components of the clear pixels (0 then for the set ones): what holes, and the
// background's components across chunks, are made of.
std::size_t labelClearRegions(const ByteImage& image, Connectivity connectivity, const LabelOutput& out,
                              const RegionOptions& options = {}, RegionTable* table = nullptr);

// Every component of (mask or marker) that holds a marker pixel: scipy.ndimage.binary_propagation
// (marker, structure, mask=mask), whose marker pixels outside the mask stay set and pass the
// propagation on. One labelling, however long a winding path is. `marker` and `mask` have the
// same size.
void propagateRegions(const ByteImage& marker, const ByteImage& mask, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options = {});

// The image with every hole filled: a hole is a component of the clear pixels, under
// `connectivity`, that touches no edge of the image (scipy.ndimage.binary_fill_holes, whose
// structure is the connectivity of the clear pixels).
void fillHoles(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
               const RegionOptions& options = {});

// The image less every component that touches an edge of the image.
void clearBorder(const ByteImage& image, Connectivity connectivity, const ByteOutput& out,
                 const RegionOptions& options = {});

// The image less every component of fewer than `minSize` pixels (scikit-image's
// remove_small_objects on a bool image).
void removeSmallObjects(const ByteImage& image, std::uint64_t minSize, Connectivity connectivity,
                        const ByteOutput& out, const RegionOptions& options = {});

// The image with every component of the clear pixels of fewer than `areaThreshold` pixels set,
// those that touch the edge included (scikit-image's remove_small_holes on a bool image).
void removeSmallHoles(const ByteImage& image, std::uint64_t areaThreshold, Connectivity connectivity,
                      const ByteOutput& out, const RegionOptions& options = {});

// Labelling an image cut into chunks, with the image's numbering, holding one chunk at a time
// plus what its borders need:
//  1. Label each chunk on its own (labelRegions with a RegionTable): labels 1..n in the chunk's
//     own C order, each with its first pixel.
//  2. At each seam between two chunks side by side, or one above the other, seamLabelPairs of the
//     two edge lines that meet there gives the pairs of labels that touch across it. With eight,
//     chunks that meet only at a corner also join when both corner pixels are set.
//  3. A union-find over the labels found in those pairs (its size grows with the border length,
//     not with the image) joins them into sets. A set's first pixel is the least, in the image's
//     C order, of its members' first pixels; its other members are absorbed into that one.
//  4. The image's C order visits a row of every chunk of a band of chunks, left to right, before
//     the next row. So the image's label of a label that is not absorbed is one more than the
//     number of labels not absorbed whose first pixels lie in rows above it (every chunk), in its
//     own row in chunks to its left, or in its own row and chunk before it. Counts of first
//     pixels per row and chunk (the firstRows' histogram, as long as a chunk is tall) are all the
//     merge needs of the chunks beyond their border labels.
//  5. relabelRegions turns each chunk's labels into the image's with a table of the chunk's own
//     size: an absorbed label takes its set's label.
//
// The pairs (near, far) of labels, both non-zero, that touch across a seam: near[k] is the pixel
// beside far[k], the two lines running along the seam. With eight, near[k] also touches far[k - 1]
// and far[k + 1]. Each pair once, sorted.
std::vector<std::pair<std::int32_t, std::int32_t>> seamLabelPairs(
    const std::int32_t* near, std::ptrdiff_t nearStride, const std::int32_t* far, std::ptrdiff_t farStride,
    std::size_t length, Connectivity connectivity);

// out = table[labels], pixel by pixel. Throws std::out_of_range naming the first label in C order
// outside [0, tableSize); `out` then holds nothing of use.
void relabelRegions(const LabelImage& labels, const std::int32_t* table, std::size_t tableSize,
                    const LabelOutput& out);

// One chunk's components labelled once and kept as runs, for the steps of a chunked run: the
// labels on its four edges and its table for the merge, then its result painted straight from
// the runs, never through an int32 image of the chunk. Labels are labelRegions' (or
// labelClearRegions' with `clearPixels`); with a marker, the components of (image or marker),
// each knowing whether it holds a marker pixel.
class LabelledChunk {
public:
    LabelledChunk(const ByteImage& image, bool clearPixels, Connectivity connectivity,
                  const ByteImage* marker = nullptr, const RegionOptions& options = {});
    ~LabelledChunk();
    LabelledChunk(LabelledChunk&&) noexcept;
    LabelledChunk& operator=(LabelledChunk&&) noexcept;

    std::size_t rows() const;
    std::size_t columns() const;
    std::size_t count() const;
    const RegionTable& table() const;
    // marked()[k] for label k (index 0, the unlabelled pixels, is 0): whether it holds a marker
    // pixel. Empty without a marker.
    const std::vector<std::uint8_t>& marked() const;
    // The labels of the first and last rows (columns() each) and columns (rows() each).
    void edges(std::int32_t* top, std::int32_t* bottom, std::int32_t* left, std::int32_t* right) const;
    // out = table[label] for every pixel, table[0] for those of no component; `tableSize` must
    // be count() + 1 (std::invalid_argument otherwise).
    void paint(const std::uint8_t* table, std::size_t tableSize, const ByteOutput& out) const;
    void paintLabels(const std::int32_t* table, std::size_t tableSize, const LabelOutput& out) const;

private:
    struct Runs;
    std::unique_ptr<Runs> runs_;
};

}  // namespace nbrmapc::passes
