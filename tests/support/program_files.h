// Small program files for the checks of downloaded updates: whole ELF and PE
// executables in miniature, the headers of a chosen kind followed by a body
// that their one loadable segment (ELF) or one section (PE) holds.
#pragma once

#include <cstdint>
#include <string>

#include "update/program_file.h"

namespace tidewell::testing {

// An ELF file header of `kind` (format kElf) and the given e_type
// (2 executable, 3 position-independent, 1 relocatable object), its program
// header table right after it (64 bytes in) with one PT_LOAD segment that
// covers the whole file, and no section table.
std::string ElfProgram(const ProgramKind& kind, std::uint16_t type = 3);

// A DOS stub, the "PE\0\0" header at 0x80 of `kind` (format kPe) with the
// given COFF characteristics (0x0022: executable image, large-address aware;
// 0x2000 marks a DLL), its optional header for kind.bits (16 data
// directories, all empty) and one section whose raw data is the body.
std::string PeProgram(const ProgramKind& kind, std::uint16_t characteristics = 0x0022);

inline constexpr ProgramKind kLinuxX8664{ExecutableFormat::kElf, 62, 64, false};
inline constexpr ProgramKind kLinuxArm64{ExecutableFormat::kElf, 183, 64, false};
inline constexpr ProgramKind kWindowsX8664{ExecutableFormat::kPe, 0x8664, 64, false};

}  // namespace tidewell::testing
