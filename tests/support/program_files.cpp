#include "support/program_files.h"

namespace tidewell::testing {
namespace {

void Put16(std::string& bytes, std::size_t offset, std::uint16_t value, bool big_endian) {
  const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xff);
  bytes[offset] = big_endian ? high : low;
  bytes[offset + 1] = big_endian ? low : high;
}

void Put32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  Put16(bytes, offset, static_cast<std::uint16_t>(value & 0xffff), false);
  Put16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16), false);
}

const std::string kBody = std::string(300, '\x90') + "program body";

}  // namespace

std::string ElfProgram(const ProgramKind& kind, std::uint16_t type) {
  std::string bytes(64, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = kind.bits == 64 ? 2 : 1;
  bytes[5] = kind.big_endian ? 2 : 1;
  bytes[6] = 1;
  Put16(bytes, 16, type, kind.big_endian);
  Put16(bytes, 18, kind.machine, kind.big_endian);
  return bytes + kBody;
}

std::string PeProgram(const ProgramKind& kind, std::uint16_t characteristics) {
  constexpr std::uint32_t kPeOffset = 0x80;
  std::string bytes(kPeOffset + 24 + 2, '\0');
  bytes.replace(0, 2, "MZ");
  Put32(bytes, 0x3c, kPeOffset);
  bytes.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  Put16(bytes, kPeOffset + 4, kind.machine, false);
  Put16(bytes, kPeOffset + 22, characteristics, false);
  Put16(bytes, kPeOffset + 24, kind.bits == 64 ? 0x20b : 0x10b, false);
  return bytes + kBody;
}

}  // namespace tidewell::testing
