// Decoding the fuzz bytes into one host call: inputs, image, table and how they are made.
#include "fuzz_case.hpp"

#include <array>
#include <limits>

#include "hv/arrays.hpp"

namespace nbrmapc_fuzz {
namespace {

// More than this many pixels would slow the run down without reaching new code:
// 32768 pixels are already cut into pieces of at least 10000.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 15;

constexpr std::array<hvClassID, 11> kHostClasses = {
    hvLOGICAL_CLASS, hvDOUBLE_CLASS, hvSINGLE_CLASS, hvINT8_CLASS,  hvUINT8_CLASS,  hvINT16_CLASS,
    hvUINT16_CLASS,  hvINT32_CLASS,  hvUINT32_CLASS, hvINT64_CLASS, hvUINT64_CLASS,
};
// Ids the host has no numeric class for: below, between and above its classes, and beyond 16.
constexpr std::array<std::int32_t, 10> kOtherIds = {0,  1,  2,  4,  5,
                                                    16, 17, 40, -1, std::numeric_limits<std::int32_t>::min()};
// Table lengths besides 16 and 512, each next to one or far from both.
constexpr std::array<std::uint64_t, 7> kOtherLengths = {0, 1, 15, 17, 256, 511, 513};

bool isHostClass(hvClassID id) {
    for (const hvClassID c : kHostClasses) {
        if (c == id) {
            return true;
        }
    }
    return false;
}

hvClassID decodeClass(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (b < 144) {
        return hvLOGICAL_CLASS;
    }
    if (b >= 240) {
        return hvClassID{kOtherIds[b % kOtherIds.size()]};
    }
    return kHostClasses[b % kHostClasses.size()];
}

// Mostly small sizes, where borders dominate; now and then a size that makes
// the image large enough to be cut, or a huge one beside a zero.
std::uint64_t decodeDimension(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (b < 200) {
        return b % 13;
    }
    if (b < 248) {
        return 13 + in.word() % 400;
    }
    if (b < 252) {
        return 1;
    }
    return in.wide() | (std::uint64_t{1} << 32);
}

// The element count, or nothing when it is too large to check (a zero anywhere makes it 0).
bool pixelCount(const std::vector<std::uint64_t>& dims, std::uint64_t& count) {
    count = 1;
    for (const std::uint64_t d : dims) {
        if (d == 0) {
            count = 0;
            return true;
        }
    }
    for (const std::uint64_t d : dims) {
        if (d > kMaxPixels || count * d > kMaxPixels) {
            return false;
        }
        count *= d;
    }
    return true;
}

// A byte that counts as set: mostly 1, sometimes any other non-zero value.
std::uint8_t setByte(SplitMix64& random) {
    const std::uint64_t r = random.next();
    return (r & 3) != 0 ? 1 : static_cast<std::uint8_t>(1 + (r >> 8) % 255);
}

// Element bytes: straight from the input while it lasts, or drawn at a density the input picks.
void fillBytes(ByteReader& in, std::vector<std::uint8_t>& bytes) {
    const std::uint8_t mode = in.byte();
    if (mode < 64) {
        for (std::uint8_t& b : bytes) {
            b = in.byte();
        }
        return;
    }
    SplitMix64 random(in.wide());
    const std::uint64_t density = in.byte();
    for (std::uint8_t& b : bytes) {
        b = (random.next() & 255) < density ? setByte(random) : 0;
    }
}

// A logical 512-entry table shaped to choose each of the module's logical 3-by-3 paths:
// centre-off entries all zero, centre-on entries all set, both, neither.
void fillLogical3by3(ByteReader& in, std::vector<std::uint8_t>& bytes) {
    const std::uint8_t shape = in.byte() % 6;
    SplitMix64 random(in.wide());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool centre = (i & 16) != 0;
        const bool any = (random.next() & 1) != 0;
        switch (shape) {
            case 0: bytes[i] = centre ? (any ? setByte(random) : 0) : 0; break;  // centre-off zero
            case 1:
                bytes[i] = centre ? setByte(random) : (any ? setByte(random) : 0);
                break;  // centre-on set
            case 2: bytes[i] = 0; break;
            case 3: bytes[i] = setByte(random); break;
            case 4: bytes[i] = centre ? setByte(random) : 0; break;  // copies the centre
            default: bytes[i] = any ? setByte(random) : 0; break;
        }
    }
    // One flipped entry makes the scan stop at a late index instead of the first.
    if (in.byte() & 1) {
        const std::size_t at = in.word() % bytes.size();
        bytes[at] = bytes[at] != 0 ? 0 : setByte(random);
    }
}

std::uint64_t decodeLength(ByteReader& in) {
    const std::uint8_t b = in.byte();
    if (b < 100) {
        return 16;
    }
    if (b < 210) {
        return 512;
    }
    if (b < 240) {
        return kOtherLengths[b % kOtherLengths.size()];
    }
    return in.word() % 1100;
}

// The table's shape does not matter to the module, only its element count.
std::vector<std::uint64_t> tableDims(ByteReader& in, std::uint64_t length) {
    switch (in.byte() % 4) {
        case 0: return {length, 1};
        case 1: return {1, length};
        case 2: return {length};
        default:
            return length % 2 == 0 ? std::vector<std::uint64_t>{2, length / 2, 1}
                                   : std::vector<std::uint64_t>{length, 1, 1};
    }
}

}  // namespace

bool decodeCall(ByteReader& in, CallCase& call) {
    const std::uint8_t head = in.byte();
    constexpr int kInputCounts[] = {0, 1, 3, 2, 2, 2, 2, 2};
    call.numInputs = kInputCounts[head & 7];
    call.returningChannel = (head & 8) != 0;
    call.image.borrowed = (head & 16) != 0;
    call.lut.borrowed = (head & 32) != 0;
    call.numOutputs = static_cast<std::int32_t>(in.byte() % 5) - 1;
    call.targetChoice = in.byte();

    call.image.classId = in.byte() < 200 ? hvLOGICAL_CLASS : decodeClass(in);
    const std::uint8_t ndim = in.byte() % 5;
    for (std::uint8_t k = 0; k < ndim; ++k) {
        call.image.dims.push_back(decodeDimension(in));
    }
    std::uint64_t pixels = 0;
    if (!pixelCount(call.image.dims, pixels)) {
        return false;
    }
    call.image.bytes.resize(pixels * hv::elementSize(call.image.classId));
    fillBytes(in, call.image.bytes);

    call.lut.classId = decodeClass(in);
    const std::uint64_t length = decodeLength(in);
    call.lut.dims = tableDims(in, length);
    call.lut.bytes.resize(length * hv::elementSize(call.lut.classId));
    if (call.lut.classId == hvLOGICAL_CLASS && length == 512) {
        fillLogical3by3(in, call.lut.bytes);
    } else {
        fillBytes(in, call.lut.bytes);
    }
    // Only the host's own classes can be created; any other id comes from borrowed memory.
    call.image.borrowed = call.image.borrowed || !isHostClass(call.image.classId);
    call.lut.borrowed = call.lut.borrowed || !isHostClass(call.lut.classId);
    return true;
}

}  // namespace nbrmapc_fuzz
