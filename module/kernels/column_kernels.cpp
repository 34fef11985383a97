// The vector kernels compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "kernels/column_kernels.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include "kernels/byte_planes-inl.hpp"
#include "kernels/column_kernels.hpp"
#include "kernels/index_kernels-inl.hpp"
#include "kernels/table_shuffle_kernels-inl.hpp"

HWY_BEFORE_NAMESPACE();
namespace raskit::nbrmapc::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One-lane vectors gain nothing over the pixel-by-pixel path, which the
// functor takes wherever it finds no kernel.
const ColumnKernels* TargetKernels() {
    static const ColumnKernels kernels = {nullptr, nullptr, {}, {}, 1};
    return &kernels;
}
#else
// This target's kernels: 16-entry tables by one shuffle per byte plane, 512-entry tables by shuffles
// or permutes per plane, or with the entries copied one by one where that is faster.
const ColumnKernels* TargetKernels() {
    static const ColumnKernels kernels = {
        Logical3by3,
        Logical3by3KeepCentreOff,
        {ByteEntries2by2, PlaneEntries2by2<2>, PlaneEntries2by2<4>, PlaneEntries2by2<8>},
        {PlaneEntries3by3<1>, PlaneEntries3by3<2>, PlaneEntries3by3<4>, PlaneEntries3by3<8>},
        hn::Lanes(hn::ScalableTag<std::uint8_t>()),
    };
    return &kernels;
}
#endif

}  // namespace raskit::nbrmapc::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace raskit::nbrmapc {

HWY_EXPORT(TargetKernels);

const ColumnKernels& columnKernels() { return *HWY_DYNAMIC_DISPATCH(TargetKernels)(); }

}  // namespace raskit::nbrmapc
#endif
