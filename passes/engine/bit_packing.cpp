// The packing kernels compiled for every CPU target, and the choice among them at run time.
// This file is compiled once and includes itself once per target through foreach_target.h.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "engine/bit_packing.cpp"
#include <hwy/foreach_target.h>  // must come before highway.h

#include <hwy/highway.h>

#include <cstring>

#include "engine/bit_packing.hpp"

#ifndef NBRMAPC_PASSES_SWAR_PACKING
#define NBRMAPC_PASSES_SWAR_PACKING
namespace nbrmapc::passes::swar {

// Eight bytes to their eight "non-zero" bits, first byte lowest, without a branch.
inline std::uint8_t packEight(const std::uint8_t* bytes) {
    std::uint64_t x;
    std::memcpy(&x, bytes, 8);
    constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
    const std::uint64_t high = ((x & low7) + low7 | x) & ~low7;  // bit 7 of a byte: it is non-zero
    return static_cast<std::uint8_t>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

// Eight bits to eight bytes of 0 or 1, first bit to the first byte.
inline void unpackEight(std::uint8_t bits, std::uint8_t* bytes) {
    const std::uint64_t spread = ((bits * 0x8040201008040201ULL) & 0x8080808080808080ULL) >> 7;
    // spread holds bit k in byte 7 - k; swap the byte order back.
    const std::uint64_t ordered = __builtin_bswap64(spread);
    std::memcpy(bytes, &ordered, 8);
}

inline void packTail(const std::uint8_t* bytes, std::size_t from, std::size_t count, std::uint64_t* words) {
    for (std::size_t i = from; i < count; ++i) {
        words[i / 64] |= static_cast<std::uint64_t>(bytes[i] != 0) << (i % 64);
    }
}

inline void unpackTail(const std::uint64_t* words, std::size_t from, std::size_t count, std::uint8_t* bytes) {
    for (std::size_t i = from; i < count; ++i) bytes[i] = (words[i / 64] >> (i % 64)) & 1;
}

inline void pack(const std::uint8_t* bytes, std::size_t count, std::uint64_t* words) {
    if (count == 0) return;
    words[(count - 1) / 64] = 0;
    auto* out = reinterpret_cast<std::uint8_t*>(words);  // little-endian: byte k holds bits 8k..8k+7
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) out[i / 8] = packEight(bytes + i);
    packTail(bytes, i, count, words);
}

inline void unpack(const std::uint64_t* words, std::size_t count, std::uint8_t* bytes) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(words);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) unpackEight(in[i / 8], bytes + i);
    unpackTail(words, i, count, bytes);
}

}  // namespace nbrmapc::passes::swar
#endif

HWY_BEFORE_NAMESPACE();
namespace nbrmapc::passes::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One-lane vectors would store a whole byte per mask bit; eight bytes at a time in a word do better.
const BitPackingKernels* TargetPacking() {
    static const BitPackingKernels kernels = {swar::pack, swar::unpack};
    return &kernels;
}
#else
void PackBits(const std::uint8_t* HWY_RESTRICT bytes, std::size_t count, std::uint64_t* HWY_RESTRICT words) {
    if (count == 0) return;
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);  // a multiple of 8, so each vector fills whole bytes
    words[(count - 1) / 64] = 0;
    auto* out = reinterpret_cast<std::uint8_t*>(words);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::StoreMaskBits(d, hn::Ne(hn::LoadU(d, bytes + i), hn::Zero(d)), out + i / 8);
    }
    swar::packTail(bytes, i, count, words);
}

void UnpackBits(const std::uint64_t* HWY_RESTRICT words, std::size_t count,
                std::uint8_t* HWY_RESTRICT bytes) {
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    const auto* in = reinterpret_cast<const std::uint8_t*>(words);
    const auto one = hn::Set(d, 1);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::StoreU(hn::IfThenElseZero(hn::LoadMaskBits(d, in + i / 8), one), d, bytes + i);
    }
    swar::unpackTail(words, i, count, bytes);
}

const BitPackingKernels* TargetPacking() {
    static const BitPackingKernels kernels = {PackBits, UnpackBits};
    return &kernels;
}
#endif

}  // namespace nbrmapc::passes::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace nbrmapc::passes {

HWY_EXPORT(TargetPacking);

const BitPackingKernels& bitPackingKernels() { return *HWY_DYNAMIC_DISPATCH(TargetPacking)(); }

}  // namespace nbrmapc::passes
#endif
