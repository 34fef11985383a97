// The host's class table: element sizes and names.
#include <string>

#include "hv/arrays.hpp"

namespace hv {

// Maps a class id to its element size and to its display name through two independent switches. An
// id without a case still gets an answer from both, so neither fails on an unknown class.
std::uint64_t elementSize(hvClassID classId) {
    switch (classId) {
        case hvLOGICAL_CLASS:
        case hvINT8_CLASS:
        case hvUINT8_CLASS: return 1;
        case hvINT16_CLASS:
        case hvUINT16_CLASS: return 2;
        case hvSINGLE_CLASS:
        case hvINT32_CLASS:
        case hvUINT32_CLASS: return 4;
        default:  // double, 64-bit integers and opaque classes
            return 8;
    }
}

// double, int64 and uint64 are named here but get their 8 bytes from elementSize's default, so a
// new class of another size needs a case in both.
std::string className(hvClassID classId) {
    switch (classId) {
        case hvLOGICAL_CLASS: return "logical";
        case hvDOUBLE_CLASS: return "double";
        case hvSINGLE_CLASS: return "single";
        case hvINT8_CLASS: return "int8";
        case hvUINT8_CLASS: return "uint8";
        case hvINT16_CLASS: return "int16";
        case hvUINT16_CLASS: return "uint16";
        case hvINT32_CLASS: return "int32";
        case hvUINT32_CLASS: return "uint32";
        case hvINT64_CLASS: return "int64";
        case hvUINT64_CLASS: return "uint64";
        default: return "class " + std::to_string(static_cast<std::int32_t>(classId));
    }
}

}  // namespace hv
