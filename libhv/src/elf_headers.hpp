// The checks of a shared library's ELF headers that dlopen gets wrong: the machine, and bytes missing.
#pragma once

#include <cstdint>
#include <string>

namespace hv {

// What is wrong with the ELF file open on descriptor, which is size bytes long,
// or an empty string when it is built for this host's machine and its headers
// and every loadable segment lie within the file.
// - dlopen says "No such file or directory" of a library for another machine.
// - dlopen maps the segments without reading them, so a file cut short would
//   fault on first touch of a missing page (SIGBUS) instead of failing to load.
// Files that are not ELF, or not of this host's class and byte order, are left
// for dlopen to judge: it names those faults itself.
std::string elfHeadersProblem(int descriptor, std::uint64_t size);

}  // namespace hv
