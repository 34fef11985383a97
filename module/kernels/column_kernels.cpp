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
// The widest entries whose 512-entry tables are looked up plane by plane here;
// wider ones are copied entry by entry from vector-formed indices. Measured on
// each target (cycles per pixel, one core): with byte permutes a plane costs
// four permutes, so every width gains; with 32 shuffles a plane, copying wins
// from 8-byte entries on AVX-512, from 4-byte ones on AVX2, and at every width
// on 16-byte vectors.
#if HWY_TARGET == HWY_AVX3_DL
constexpr std::size_t kWidestPlanes3by3 = 8;
#elif HWY_TARGET == HWY_AVX3
constexpr std::size_t kWidestPlanes3by3 = 4;
#elif HWY_TARGET == HWY_AVX2
constexpr std::size_t kWidestPlanes3by3 = 2;
#else
constexpr std::size_t kWidestPlanes3by3 = 1;
#endif

template <std::size_t kBytes>
constexpr ColumnKernel entries3by3() {
    if constexpr (kBytes <= kWidestPlanes3by3) {
        return PlaneEntries3by3<kBytes>;
    } else {
        return Entries3by3<kBytes>;
    }
}

// This target's kernels: 16-entry tables by one shuffle per byte plane, 512-entry tables by shuffles
// or permutes per plane where that is faster than copying their entries.
const ColumnKernels* TargetKernels() {
    static const ColumnKernels kernels = {
        Logical3by3,
        Logical3by3Zero,
        {ByteEntries2by2, PlaneEntries2by2<2>, PlaneEntries2by2<4>, PlaneEntries2by2<8>},
        {entries3by3<1>(), entries3by3<2>(), entries3by3<4>(), entries3by3<8>()},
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
