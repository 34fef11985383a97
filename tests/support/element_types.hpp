// Test support: the eleven element types of the host's classes, for typed tests.
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "host/hv_class_id.hpp"

namespace nbrmapc_test {

// Maps a C++ element type to the host's class id at compile time, and lists the same eleven types
// for typed tests to run over. The primary template answers hvUNKNOWN_CLASS, and a specialization
// overrides it for each listed type. A type without one, const-qualified forms included, still
// compiles and gives the unknown class, so a type added to the list needs its specialization as
// well.
template <typename T>
inline constexpr hvClassID kClassOf = hvUNKNOWN_CLASS;
template <>
inline constexpr hvClassID kClassOf<bool> = hvLOGICAL_CLASS;
template <>
inline constexpr hvClassID kClassOf<double> = hvDOUBLE_CLASS;
template <>
inline constexpr hvClassID kClassOf<float> = hvSINGLE_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::int8_t> = hvINT8_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::uint8_t> = hvUINT8_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::int16_t> = hvINT16_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::uint16_t> = hvUINT16_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::int32_t> = hvINT32_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::uint32_t> = hvUINT32_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::int64_t> = hvINT64_CLASS;
template <>
inline constexpr hvClassID kClassOf<std::uint64_t> = hvUINT64_CLASS;

using ElementTypes =
    ::testing::Types<bool, double, float, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t,
                     std::int32_t, std::uint32_t, std::int64_t, std::uint64_t>;

}  // namespace nbrmapc_test
