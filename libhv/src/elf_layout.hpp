// The check that a shared library's file holds every byte its program headers map.
#pragma once

#include <cstdint>
#include <string>

namespace hv {

// What is wrong with the layout of the ELF file open on descriptor, which is size
// bytes long, or an empty string when
// its headers and every loadable segment lie within the file. dlopen maps the
// segments without reading them, so a file cut short would fault on first touch
// of a missing page (SIGBUS) instead of failing to load. Files that are not ELF,
// or not of this machine's class and byte order, are left for dlopen to judge.
std::string elfLayoutProblem(int descriptor, std::uint64_t size);

}  // namespace hv
