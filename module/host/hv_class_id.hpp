// Element class ids of host arrays.
#pragma once

#include <cstdint>

// An unscoped enum with a fixed 32-bit type: every int32 value is a valid
// hvClassID, so ids the host does not know travel through unchanged.
enum hvClassID : std::int32_t {
    hvUNKNOWN_CLASS = 0,
    hvLOGICAL_CLASS = 3,
    hvDOUBLE_CLASS = 6,
    hvSINGLE_CLASS = 7,
    hvINT8_CLASS = 8,
    hvUINT8_CLASS = 9,
    hvINT16_CLASS = 10,
    hvUINT16_CLASS = 11,
    hvINT32_CLASS = 12,
    hvUINT32_CLASS = 13,
    hvINT64_CLASS = 14,
    hvUINT64_CLASS = 15,
};

// Stored ids up to this value are the class id itself; larger ones are
// resolved by the host out of line.
inline constexpr std::int32_t hvLAST_PLAIN_CLASS_ID = 16;

enum hvComplexity : std::int32_t {
    hvREAL = 0,
    hvCOMPLEX = 1,
};
