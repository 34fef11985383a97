// The machine an ELF file is built for: its name, and the one this host runs on.
#pragma once

#include <elf.h>

#include <cstdint>
#include <string>

namespace hv {

// The e_machine of code built for this host, or EM_NONE where it is not known
// here (the loader then leaves the machine for dlopen to judge).
#if defined(__x86_64__)
constexpr std::uint16_t kHostMachine = EM_X86_64;
#elif defined(__i386__)
constexpr std::uint16_t kHostMachine = EM_386;
#elif defined(__aarch64__)
constexpr std::uint16_t kHostMachine = EM_AARCH64;
#elif defined(__arm__)
constexpr std::uint16_t kHostMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kHostMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr std::uint16_t kHostMachine = EM_PPC64;
#elif defined(__powerpc__)
constexpr std::uint16_t kHostMachine = EM_PPC;
#elif defined(__s390__)
constexpr std::uint16_t kHostMachine = EM_S390;
#elif defined(__loongarch__)
constexpr std::uint16_t kHostMachine = EM_LOONGARCH;
#elif defined(__mips__)
constexpr std::uint16_t kHostMachine = EM_MIPS;
#else
constexpr std::uint16_t kHostMachine = EM_NONE;
#endif

// "AArch64", "x86-64", ..., or "machine number N" for one without a name here.
std::string machineName(std::uint16_t machine);

}  // namespace hv
