// Connected regions: 2-d NumPy images read in place in any layout, results in new C-ordered arrays.
#include "connected_regions.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "host_buffers.hpp"
#include "nbrmapc_passes/connected_regions.hpp"

namespace py = pybind11;
namespace passes = nbrmapc::passes;

namespace nbrmapc_python {
namespace {

// Turns Python arguments into borrowed views, runs the engine's region operations on them with the
// GIL released, and hands the results back as new arrays. Arguments are checked and converted
// while the GIL is held; after that the engine works through raw pointers alone. The wrappers that
// own the input arrays stay in scope until the engine returns, since the views do not keep them
// alive. ChunkLabels splits the path in two: its constructor labels the chunk, and its other
// methods read or paint from what was kept.
passes::Connectivity connectivityOf(int connectivity) {
    if (connectivity != 4 && connectivity != 8) {
        throw py::value_error("connectivity must be 4 or 8, not " + std::to_string(connectivity));
    }
    // The number is carried over unchanged as the enum's value, so the test above is what limits
    // the engine to 4 and 8.
    return static_cast<passes::Connectivity>(connectivity);
}

// A 2-d image read where it lies when its elements are single bytes (bool, uint8, int8, any
// strides); any other dtype is first turned into bools by `!= 0`, as NumPy counts non-zero.
class ImageArgument {
public:
    // ensure also accepts lists and other array-likes by converting them. When it cannot, it
    // clears the Python error and gives a null handle, which the first test turns into a TypeError
    // naming the argument.
    ImageArgument(const py::handle& value, const char* name) : array_(py::array::ensure(value)) {
        if (!array_) throw py::type_error(std::string(name) + " must be an array");
        if (array_.ndim() != 2) {
            throw py::value_error(std::string(name) + " must be 2-d, not " + std::to_string(array_.ndim()) +
                                  "-d");
        }
        const char kind = array_.dtype().kind();
        // Byte strings, text and raw or structured records are refused before the comparison
        // below, which would not be a test for non-zero numbers on them. A one-byte string would
        // otherwise pass the item size test too.
        if (kind == 'S' || kind == 'U' || kind == 'V') {
            throw py::type_error(std::string(name) + " must hold numbers or bools, not " +
                                 py::str(array_.dtype()).cast<std::string>());
        }
        // Wider elements cannot be judged by one of their bytes. An int16 256 has a zero low byte
        // and still becomes True; a float -0.0 has a set sign bit and becomes False; NaN becomes
        // True.
        if (array_.itemsize() != 1 || (kind != 'b' && kind != 'u' && kind != 'i')) {
            array_ = py::array::ensure(array_.attr("__ne__")(0));
            // The comparison's result is checked afresh because it need not be a 2-d bool array: a
            // NotImplemented, for instance, would be wrapped by ensure as a 0-d object array, and
            // view() would read its pointer as pixels.
            if (!array_ || array_.ndim() != 2 || array_.itemsize() != 1) {
                throw py::type_error(std::string(name) + " must hold numbers or bools");
            }
        }
    }
    // The pointer is into array_, which is either the caller's own memory or the bools made by the
    // constructor, so the view is valid only while this object lives. Strides stay signed, which
    // lets reversed and transposed images be read in place; with one-byte elements they count
    // bytes and elements alike.
    passes::ByteImage view() const {
        return {static_cast<const std::uint8_t*>(array_.data()), rows(), columns(), array_.strides(0),
                array_.strides(1)};
    }
    std::size_t rows() const { return static_cast<std::size_t>(array_.shape(0)); }
    std::size_t columns() const { return static_cast<std::size_t>(array_.shape(1)); }

private:
    py::array array_;
};

// A new C-ordered rows x columns array from the host's create operation (2 MiB-aligned pages for a
// large one, zeroed as first touched): the transpose of a column-major columns x rows host array.
py::array createOutput(std::size_t rows, std::size_t columns, bool labels) {
    // The host stores its first dimension contiguously, so the columns come first. For a 2 x 3
    // result the host array is 3 x 2; its transpose has shape (2, 3), with neighbours in a row one
    // element apart and rows three elements apart.
    const std::uint64_t dims[] = {columns, rows};
    hv::ArrayPtr array(labels ? hvCreateNumericArray(2, dims, hvINT32_CLASS, hvREAL)
                              : hvCreateLogicalArray(2, dims));
    // The move gives up ownership of the host array. The transpose is a NumPy view, so no element
    // is moved, and its base reference keeps the array beneath it alive.
    return py::array(ndarrayOverHostArray(std::move(array)).attr("T"));
}

// The cast is unchecked: Pixel has to be int32_t for an array created with `labels` true and
// uint8_t for one created with it false. mutable_data throws if the array is not writeable.
template <class Pixel>
Pixel* mutableData(py::array& array) {
    return static_cast<Pixel*>(array.mutable_data());
}

// Gives (labels, count), or five values when `withTable` is set. The output array is made before
// the GIL is released, because creating it makes Python objects; the engine then fills it in
// place.
py::object labelRegions(const py::handle& image, int connectivity, std::size_t stripRows, bool withTable,
                        bool clear) {
    const ImageArgument input(image, "image");
    const passes::Connectivity links = connectivityOf(connectivity);
    py::array labels = createOutput(input.rows(), input.columns(), true);
    // The host's create operations give zeros.
    const passes::LabelOutput out{mutableData<std::int32_t>(labels), static_cast<std::ptrdiff_t>(input.columns()),
                              true};
    passes::RegionTable table;
    std::size_t count = 0;
    {
        // Other Python threads can run inside this block, so nothing in it may create or drop a
        // Python reference. view() only reads the pointer, shape and strides of the array that
        // `input` holds. The closing brace takes the GIL back before the tuples are built.
        const py::gil_scoped_release release;
        // Both functions share one signature, so the choice is a plain function pointer and one
        // call serves both.
        const auto label = clear ? passes::labelClearRegions : passes::labelRegions;
        count = label(input.view(), links, out, passes::RegionOptions{stripRows}, withTable ? &table : nullptr);
    }
    if (!withTable) return py::make_tuple(labels, count);
    // uint64 and int64 have the same size and may alias each other, and values below 2^63 read the
    // same in both. With no base object given, py::array_t copies the data, so the arrays outlive
    // `table`.
    const auto asArray = [](const std::vector<std::uint64_t>& values) {
        return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()),
                                         reinterpret_cast<const std::int64_t*>(values.data()));
    };
    return py::make_tuple(labels, count, asArray(table.firstRows), asArray(table.firstColumns),
                          asArray(table.pixelCounts));
}

// One of the operations that write a bool image of the input's size.
template <class Operation>
py::array boolResult(const ImageArgument& input, const Operation& operation) {
    py::array result = createOutput(input.rows(), input.columns(), false);
    const passes::ByteOutput out{mutableData<std::uint8_t>(result), static_cast<std::ptrdiff_t>(input.columns())};
    // The GIL stays released until the function is left. Returning `result` moves or elides it,
    // which leaves its reference count alone. Being declared last, `release` is destroyed first,
    // so the GIL is held again before any Python object is dropped, also when `operation` throws.
    const py::gil_scoped_release release;
    operation(out);
    return result;
}

py::array propagateRegions(const py::handle& marker, const py::handle& mask, int connectivity,
                           std::size_t stripRows) {
    const ImageArgument markerImage(marker, "marker"), maskImage(mask, "mask");
    const passes::Connectivity links = connectivityOf(connectivity);
    // Each view carries its own dimensions, while the output is sized from the mask alone, so the
    // shapes have to agree before the engine sees them.
    if (markerImage.rows() != maskImage.rows() || markerImage.columns() != maskImage.columns()) {
        throw py::value_error(
            "marker and mask must have the same shape, not (" + std::to_string(markerImage.rows()) + ", " +
            std::to_string(markerImage.columns()) + ") and (" + std::to_string(maskImage.rows()) + ", " +
            std::to_string(maskImage.columns()) + ")");
    }
    // Capturing the wrappers by reference is enough, since boolResult calls the lambda before it
    // returns.
    return boolResult(maskImage, [&](const passes::ByteOutput& out) {
        passes::propagateRegions(markerImage.view(), maskImage.view(), links, out, passes::RegionOptions{stripRows});
    });
}

// fill_holes, clear_border: the image and its connectivity.
template <void (*operation)(const passes::ByteImage&, passes::Connectivity, const passes::ByteOutput&,
                            const passes::RegionOptions&)>
py::array imageOperation(const py::handle& image, int connectivity, std::size_t stripRows) {
    const ImageArgument input(image, "image");
    // Both argument checks come before boolResult creates the output, so a wrong connectivity
    // costs no allocation.
    const passes::Connectivity links = connectivityOf(connectivity);
    return boolResult(input, [&](const passes::ByteOutput& out) {
        operation(input.view(), links, out, passes::RegionOptions{stripRows});
    });
}

// remove_small_objects, remove_small_holes: a size as well.
template <void (*operation)(const passes::ByteImage&, std::uint64_t, passes::Connectivity, const passes::ByteOutput&,
                            const passes::RegionOptions&)>
py::array sizedOperation(const py::handle& image, std::uint64_t size, int connectivity,
                         std::size_t stripRows) {
    // `size` is unsigned, so pybind11 has already refused a negative Python int with a TypeError
    // before this body runs.
    const ImageArgument input(image, "image");
    const passes::Connectivity links = connectivityOf(connectivity);
    return boolResult(input, [&](const passes::ByteOutput& out) {
        operation(input.view(), size, links, out, passes::RegionOptions{stripRows});
    });
}

using Int32Array = py::array_t<std::int32_t>;

// Labels as they are, strides and all; only an int32 view whose strides are not whole elements
// is copied. Another dtype is a TypeError: a cast could wrap labels around.
Int32Array labelArgument(const py::handle& value, const char* name) {
    const auto array = py::array::ensure(value);
    // The dtype is compared by identity with NumPy's native int32 object, so a byte-swapped int32
    // is refused too, not only other widths and kinds.
    if (!array || !array.dtype().is(py::dtype::of<std::int32_t>())) {
        throw py::type_error(std::string(name) + " must be an int32 array");
    }
    // A view into bytes at an odd offset is copied, as is one whose strides cut its elements: the
    // labels are read as whole aligned int32 values.
    bool aligned = reinterpret_cast<std::uintptr_t>(array.data()) % alignof(std::int32_t) == 0;
    // Strides are in bytes and may be negative. A stride of -8 leaves no remainder and is kept,
    // stepping back two labels at a time; a stride of 6, as from a field in a packed record,
    // leaves 2 and forces the copy.
    for (py::ssize_t k = 0; k < array.ndim(); ++k) aligned = aligned && array.strides(k) % 4 == 0;
    // NumPy's copy() gives new, aligned, C-ordered memory, so callers can divide the strides by 4
    // exactly whichever way is taken.
    if (!aligned) return Int32Array::ensure(array.attr("copy")());
    return Int32Array::ensure(array);
}

py::array seamLabelPairs(const py::handle& nearLine, const py::handle& farLine, int connectivity) {
    const Int32Array near = labelArgument(nearLine, "near"), far = labelArgument(farLine, "far");
    const passes::Connectivity links = connectivityOf(connectivity);
    // The axis counts are tested first because shape(0) throws on a 0-d array; the short circuit
    // keeps it from being asked there.
    if (near.ndim() != 1 || far.ndim() != 1 || near.shape(0) != far.shape(0)) {
        throw py::value_error("near and far must be 1-d int32 lines of one length");
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    {
        const py::gil_scoped_release release;
        // The engine steps in whole labels, so byte strides are divided by 4, which labelArgument
        // has made exact: a reversed line with stride -4 is walked with step -1 from its own first
        // element. The pairs are gathered in a C++ vector, which needs no GIL.
        pairs = passes::seamLabelPairs(near.data(), near.strides(0) / 4, far.data(), far.strides(0) / 4,
                                   static_cast<std::size_t>(near.shape(0)), links);
    }
    // The second length is fixed at 2, so a seam without touching labels gives an array of shape
    // (0, 2), not a 1-d one.
    py::array_t<std::int32_t> result({static_cast<py::ssize_t>(pairs.size()), py::ssize_t{2}});
    // This accessor checks the number of axes once and no index afterwards; the loop stays in
    // range because the array was sized from the same `pairs`.
    auto cells = result.mutable_unchecked<2>();
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        cells(k, 0) = pairs[k].first;
        cells(k, 1) = pairs[k].second;
    }
    return result;
}

// Unlike the labels, `table` goes through pybind11's conversion: any array-like it can cast
// arrives as contiguous int32, so data() and size() describe it fully without strides.
py::array relabelRegions(const py::handle& labelImage,
                         const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>& table) {
    const Int32Array labels = labelArgument(labelImage, "labels");
    if (labels.ndim() != 2) throw py::value_error("labels must be a 2-d int32 array");
    if (table.ndim() != 1) throw py::value_error("table must be 1-d");
    const auto rows = static_cast<std::size_t>(labels.shape(0)),
               columns = static_cast<std::size_t>(labels.shape(1));
    py::array result = createOutput(rows, columns, true);
    const passes::LabelImage in{labels.data(), rows, columns, labels.strides(0) / 4, labels.strides(1) / 4};
    const passes::LabelOutput out{mutableData<std::int32_t>(result), static_cast<std::ptrdiff_t>(columns)};
    try {
        // The guard is inside the try block, so unwinding takes the GIL back before the handler
        // runs and before `result` is dropped.
        const py::gil_scoped_release release;
        passes::relabelRegions(in, table.data(), static_cast<std::size_t>(table.size()), out);
    } catch (const std::out_of_range& error) {
        // Left alone, pybind11 would turn std::out_of_range into an IndexError; the binding
        // promises a ValueError.
        throw py::value_error(error.what());
    }
    return result;
}

// A chunk labelled once for the chunked steps: its table and edges for the merge, then its
// result painted from its runs. The image (and marker) are packed when it is made, so it holds
// no reference to them.
class ChunkLabels {
public:
    ChunkLabels(const py::handle& image, int connectivity, bool clear, const py::object& marker) {
        const ImageArgument input(image, "image");
        const passes::Connectivity links = connectivityOf(connectivity);
        // Optional because ImageArgument has no empty state. It lives to the end of the
        // constructor, which keeps a marker array made by conversion alive while the engine reads
        // it through `seedView`.
        std::optional<ImageArgument> seeds;
        if (!marker.is_none()) {
            seeds.emplace(marker, "marker");
            if (seeds->rows() != input.rows() || seeds->columns() != input.columns()) {
                throw py::value_error("marker and image must have the same shape");
            }
        }
        const passes::ByteImage view = input.view();
        std::optional<passes::ByteImage> seedView;
        if (seeds) seedView = seeds->view();
        // Declared after the wrappers, so it is destroyed before them: the GIL is held again when
        // `input` and `seeds` drop their arrays.
        const py::gil_scoped_release release;
        chunk_.emplace(view, clear, links, seedView ? &*seedView : nullptr);
    }

    std::size_t count() const { return chunk_->count(); }

    // Each call copies the vectors into new arrays, so changes a caller makes to them do not reach
    // the chunk.
    py::tuple table() const {
        const passes::RegionTable& table = chunk_->table();
        const auto asArray = [](const std::vector<std::uint64_t>& values) {
            return py::array_t<std::int64_t>(static_cast<py::ssize_t>(values.size()),
                                             reinterpret_cast<const std::int64_t*>(values.data()));
        };
        return py::make_tuple(asArray(table.firstRows), asArray(table.firstColumns), asArray(table.pixelCounts));
    }

    // std::copy converts each flag to bool on its own, so the result does not depend on how the
    // chunk stores its flags.
    py::array marked() const {
        const auto& flags = chunk_->marked();
        py::array_t<bool> result(static_cast<py::ssize_t>(flags.size()));
        std::copy(flags.begin(), flags.end(), result.mutable_data());
        return result;
    }

    py::tuple edges() const {
        const auto rows = static_cast<py::ssize_t>(chunk_->rows()), columns = static_cast<py::ssize_t>(chunk_->columns());
        // The top and bottom lines hold one label per column, the left and right ones one per row:
        // a 3 x 5 chunk gives lengths 5, 5, 3 and 3.
        Int32Array top(columns), bottom(columns), left(rows), right(rows);
        if (rows && columns) {
            chunk_->edges(top.mutable_data(), bottom.mutable_data(), left.mutable_data(), right.mutable_data());
        }
        return py::make_tuple(top, bottom, left, right);
    }

    py::array paint(const py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>& table) const {
        // The entries are copied because the next line rewrites them, and `table` may be the
        // caller's own array when it needed no conversion. An entry of 255 becomes 1 here and
        // stays 255 there.
        std::vector<std::uint8_t> set(table.data(), table.data() + table.size());
        for (std::uint8_t& entry : set) entry = entry != 0;  // a bool result holds 0 or 1 alone
        py::array result = createOutput(chunk_->rows(), chunk_->columns(), false);
        const passes::ByteOutput out{mutableData<std::uint8_t>(result), static_cast<std::ptrdiff_t>(chunk_->columns())};
        run([&] { chunk_->paint(set.data(), set.size(), out); });
        return result;
    }

    // The table's values are handed over as they are, so it is read in place, without the private
    // copy that paint makes. The argument itself keeps a converted table alive for the whole call.
    py::array paintLabels(const py::array_t<std::int32_t, py::array::c_style | py::array::forcecast>& table) const {
        py::array result = createOutput(chunk_->rows(), chunk_->columns(), true);
        const passes::LabelOutput out{mutableData<std::int32_t>(result), static_cast<std::ptrdiff_t>(chunk_->columns())};
        run([&] { chunk_->paintLabels(table.data(), static_cast<std::size_t>(table.size()), out); });
        return result;
    }

private:
    // Calls `paint` without the GIL, so the callable may read array pointers and sizes but not
    // create or drop Python references. The guard ends before the handler runs; exceptions other
    // than invalid_argument pass through unchanged.
    template <class Paint>
    static void run(const Paint& paint) {
        try {
            const py::gil_scoped_release release;
            paint();
        } catch (const std::invalid_argument& error) {
            throw py::value_error(error.what());
        }
    }

    // Empty only until the constructor has checked its arguments. A constructor that throws leaves
    // no object behind, so the other methods dereference this without a test.
    std::optional<passes::LabelledChunk> chunk_;
};

}  // namespace

// Images, markers and labels are bound as plain handles, so the caller's object reaches
// ImageArgument or labelArgument before any conversion; only the tables are converted by pybind11
// on the way in.
void registerConnectedRegions(py::module_& m) {
    m.def("label_regions", &labelRegions, py::arg("image"), py::arg("connectivity"),
          py::arg("strip_rows") = 0, py::arg("table") = false, py::arg("clear") = false,
          "(labels, count): int32 labels of the 2-d image's components (any non-zero pixel set), numbered "
          "by their first pixels in C order. With `table`, also each label's first row, first column and "
          "pixel count (int64, label k at index k - 1). With `clear`, the components of the clear pixels.");
    m.def("propagate_regions", &propagateRegions, py::arg("marker"), py::arg("mask"), py::arg("connectivity"),
          py::arg("strip_rows") = 0, "The components of (mask | marker) that hold a marker pixel.");
    // Each engine function given as the template argument makes a separate instance, whose address
    // is an ordinary function pointer that pybind11 can bind.
    m.def("fill_holes", &imageOperation<passes::fillHoles>, py::arg("image"), py::arg("connectivity"),
          py::arg("strip_rows") = 0,
          "The image with its holes set: the components of its clear pixels that touch no edge.");
    m.def("clear_border", &imageOperation<passes::clearBorder>, py::arg("image"), py::arg("connectivity"),
          py::arg("strip_rows") = 0, "The image less its components that touch an edge.");
    m.def("remove_small_objects", &sizedOperation<passes::removeSmallObjects>, py::arg("image"),
          py::arg("min_size"), py::arg("connectivity"), py::arg("strip_rows") = 0,
          "The image less its components of fewer than min_size pixels.");
    m.def("remove_small_holes", &sizedOperation<passes::removeSmallHoles>, py::arg("image"),
          py::arg("area_threshold"), py::arg("connectivity"), py::arg("strip_rows") = 0,
          "The image with its clear components of fewer than area_threshold pixels set, edge or not.");
    m.def("seam_label_pairs", &seamLabelPairs, py::arg("near"), py::arg("far"), py::arg("connectivity"),
          "The sorted (k, 2) int32 pairs of non-zero labels that touch across a seam, near[k] being beside "
          "far[k] (with 8 also far[k - 1] and far[k + 1]).");
    m.def("relabel_regions", &relabelRegions, py::arg("labels"), py::arg("table"),
          "table[labels] as a new C-ordered int32 array; ValueError for a label outside the table.");
    // `count` is read as a property, while table, marked and edges are calls that build new arrays
    // each time. One labelled chunk can be painted repeatedly with different tables, since both
    // paint methods are const and write only to their new result.
    py::class_<ChunkLabels>(m, "ChunkLabels",
                            "A 2-d chunk's components labelled once (of its clear pixels with `clear`; of "
                            "image | marker with a marker): count, table(), marked(), edges(), and its result "
                            "painted from its runs by paint(bool table) or paint_labels(int32 table), each "
                            "table count + 1 long.")
        .def(py::init<const py::handle&, int, bool, const py::object&>(), py::arg("image"), py::arg("connectivity"),
             py::arg("clear") = false, py::arg("marker") = py::none())
        .def_property_readonly("count", &ChunkLabels::count)
        .def("table", &ChunkLabels::table)
        .def("marked", &ChunkLabels::marked)
        .def("edges", &ChunkLabels::edges)
        .def("paint", &ChunkLabels::paint, py::arg("table"))
        .def("paint_labels", &ChunkLabels::paintLabels, py::arg("table"));
}

}  // namespace nbrmapc_python
