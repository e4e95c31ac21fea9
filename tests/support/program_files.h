// Small program files for the checks of downloaded updates: the first bytes
// of ELF and PE executables of a chosen kind, padded with a body, and what
// each check should see in them.
#pragma once

#include <cstdint>
#include <string>

#include "update/program_file.h"

namespace tidewell::testing {

// An ELF file header of `kind` (format kElf) and the given e_type
// (2 executable, 3 position-independent, 1 relocatable object).
std::string ElfProgram(const ProgramKind& kind, std::uint16_t type = 3);

// A DOS stub, the "PE\0\0" header of `kind` (format kPe) with the given COFF
// characteristics (0x0022: executable image, large-address aware; 0x2000
// marks a DLL), and its optional header's magic for kind.bits.
std::string PeProgram(const ProgramKind& kind, std::uint16_t characteristics = 0x0022);

inline constexpr ProgramKind kLinuxX8664{ExecutableFormat::kElf, 62, 64, false};
inline constexpr ProgramKind kLinuxArm64{ExecutableFormat::kElf, 183, 64, false};
inline constexpr ProgramKind kWindowsX8664{ExecutableFormat::kPe, 0x8664, 64, false};

}  // namespace tidewell::testing
