// Names of the machines an ELF header's e_machine can name, for the loader's messages.
#include "elf_machines.hpp"

#include <utility>

namespace hv {
namespace {

// The machines that Linux distributions build for.
constexpr std::pair<std::uint16_t, const char*> kMachineNames[] = {
    {EM_X86_64, "x86-64"},       {EM_386, "x86"},
    {EM_AARCH64, "AArch64"},     {EM_ARM, "ARM"},
    {EM_RISCV, "RISC-V"},        {EM_PPC64, "64-bit PowerPC"},
    {EM_PPC, "PowerPC"},         {EM_S390, "IBM S/390"},
    {EM_LOONGARCH, "LoongArch"}, {EM_MIPS, "MIPS"},
    {EM_SPARCV9, "SPARC V9"},    {EM_IA_64, "IA-64"},
    {EM_ALPHA, "Alpha"},         {EM_SH, "SuperH"},
    {EM_PARISC, "PA-RISC"},      {EM_68K, "Motorola 68000"},
};

}  // namespace

std::string machineName(std::uint16_t machine) {
    for (const auto& [number, name] : kMachineNames) {
        if (number == machine) {
            return name;
        }
    }
    return "machine number " + std::to_string(machine);
}

}  // namespace hv
