// Checks an ELF file's machine, and its header, program headers and loadable segments against its size.
#include "elf_headers.hpp"

#include <elf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "elf_machines.hpp"

namespace hv {
namespace {

#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
// Examines an open ELF file and returns the first problem found as text, or an empty string.
// elfHeadersProblem moves from the identification bytes to the machine, the header's length, the
// program header table and the loadable segments, and each step reads only fields that earlier
// steps have shown to be present. Reading goes through pread, so the descriptor's file position is
// left as it was.
constexpr unsigned char kNativeClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kNativeClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kNativeByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kNativeByteOrder = ELFDATA2MSB;
#endif

std::string bytes(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// Whether [offset, offset + length) lies within size bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The first test keeps the subtraction from wrapping, where offset + length could overflow.
    // With size 100, offset 90 and length 20 fail because only 10 bytes remain.
    return offset <= size && length <= size - offset;
}

// Reads length bytes from offset on; false if the file ends first or cannot be read.
bool readAt(int descriptor, std::uint64_t offset, void* into, std::uint64_t length) {
    auto* next = static_cast<char*>(into);
    while (length > 0) {
        // pread may deliver fewer bytes than asked, so the loop continues after the part it got.
        // An interrupted call is retried; 0 means the file has ended.
        const ssize_t got = pread(descriptor, next, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        next += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace

std::string elfHeadersProblem(int descriptor, std::uint64_t size) {
    // As much of the ELF header as the file holds, the rest left zero.
    ElfHeader header{};
    // The read stands first in the condition because the tests after it look at the header it
    // fills. Capping the length at size lets a short file still be identified.
    if (!readAt(descriptor, 0, &header, std::min<std::uint64_t>(size, sizeof header)) || size < SELFMAG ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kNativeClass ||
        header.e_ident[EI_DATA] != kNativeByteOrder) {
        return {};
    }
    // The machine is tested before the header's full length, so a truncated file for another
    // machine is reported as such. The field ends at byte 20, so a 30-byte file already holds it.
    const bool holdsMachine = size >= offsetof(ElfHeader, e_machine) + sizeof header.e_machine;
    if (holdsMachine && kHostMachine != EM_NONE && header.e_machine != kHostMachine) {
        return "it was built for another machine (" + machineName(header.e_machine) +
               "), and this host runs on " + machineName(kHostMachine);
    }
    if (size < sizeof header) {
        return "the file is cut short: its ELF header takes bytes 0 to " + std::to_string(sizeof header) +
               ", but the file is " + bytes(size) + " long";
    }
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader)) {
        return {};  // no segments to map, or headers of another layout: dlopen refuses those itself
    }
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    if (!fits(header.e_phoff, tableSize, size)) {
        return "the file is cut short: its program headers take bytes " + std::to_string(header.e_phoff) +
               " to " + std::to_string(header.e_phoff + tableSize) + ", but the file is " + bytes(size) +
               " long";
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!readAt(descriptor, header.e_phoff, segments.data(), tableSize)) {
        return "the file could not be read to the end of its program headers";
    }
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const ProgramHeader& segment = segments[k];
        // p_filesz counts the bytes taken from the file; a larger p_memsz, as for zero-initialised
        // data, needs none there and is not checked.
        if (segment.p_type == PT_LOAD && !fits(segment.p_offset, segment.p_filesz, size)) {
            return "the file is cut short: the loadable segment of program header " + std::to_string(k) +
                   " takes bytes " + std::to_string(segment.p_offset) + " to " +
                   std::to_string(segment.p_offset + segment.p_filesz) + ", but the file is " + bytes(size) +
                   " long";
        }
    }
    return {};
}

}  // namespace hv
