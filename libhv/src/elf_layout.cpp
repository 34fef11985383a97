// Checks an ELF file's header, program headers and loadable segments against its size.
#include "elf_layout.hpp"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace hv {
namespace {

#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
// Opens the file by path, takes its size from the end position, and then checks in turn the
// identification bytes, the header, the program header table and each loadable segment against
// that size. The first problem is returned as text; an empty string means none was found or the
// file is left to dlopen. The machine field is not examined here.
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
    return offset <= size && length <= size - offset;
}

}  // namespace

std::string elfLayoutProblem(const std::string& path) {
    // Opening at the end makes tellg below give the file's size, so the position must go back to 0
    // before reading.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return {};  // dlopen names the reason it cannot be opened
    }
    const auto size = static_cast<std::uint64_t>(file.tellg());
    file.seekg(0);
    unsigned char ident[EI_NIDENT] = {};
    file.read(reinterpret_cast<char*>(ident), sizeof ident);
    // gcount tells how much of ident was really read. A file shorter than ident leaves the stream
    // failed, but the size test below returns before another read is tried.
    if (static_cast<std::uint64_t>(file.gcount()) < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_CLASS] != kNativeClass || ident[EI_DATA] != kNativeByteOrder) {
        return {};
    }
    ElfHeader header{};
    if (size < sizeof header) {
        return "the file is cut short: its ELF header takes bytes 0 to " + std::to_string(sizeof header) +
               ", but the file is " + bytes(size) + " long";
    }
    file.seekg(0);
    file.read(reinterpret_cast<char*>(&header), sizeof header);
    if (header.e_phnum == 0 || header.e_phentsize != sizeof(ProgramHeader)) {
        return {};  // no segments to map, or headers of another layout: dlopen refuses those itself
    }
    const std::uint64_t tableSize = std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    // With 64-bit headers, three entries of 56 bytes at offset 64 take 168 bytes and end at 232; a
    // 200-byte file has only 136 left after the offset and is reported.
    if (!fits(header.e_phoff, tableSize, size)) {
        return "the file is cut short: its program headers take bytes " + std::to_string(header.e_phoff) +
               " to " + std::to_string(header.e_phoff + tableSize) + ", but the file is " + bytes(size) +
               " long";
    }
    std::vector<ProgramHeader> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    file.read(reinterpret_cast<char*>(segments.data()), static_cast<std::streamsize>(tableSize));
    // The table was just shown to fit, so a failure here means a read error or a file that changed
    // after its size was taken.
    if (!file) {
        return "the file could not be read to the end of its program headers";
    }
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const ProgramHeader& segment = segments[k];
        // A segment of 8192 bytes at offset 4096 in a 10000-byte file is reported, since only 5904
        // bytes follow the offset.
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
