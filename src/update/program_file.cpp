#include "update/program_file.h"

#include <array>
#include <memory>

#include "base/little_endian.h"
#include "base/unicode_text.h"
#include "platform/sha256.h"

namespace tidewell {
namespace {

std::uint16_t Read16(std::string_view bytes, std::size_t offset, bool big_endian) {
  return big_endian ? Big16(bytes.data() + offset) : Little16(bytes.data() + offset);
}

std::optional<ProgramKind> ElfKind(std::string_view header) {
  constexpr std::size_t kIdentClass = 4, kIdentData = 5, kIdentVersion = 6;
  constexpr std::size_t kType = 16, kMachine = 18;
  constexpr std::uint16_t kExecutable = 2, kPositionIndependent = 3;
  if (header.size() < kMachine + 2) return std::nullopt;
  const char elf_class = header[kIdentClass], data = header[kIdentData];
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) return std::nullopt;
  if (header[kIdentVersion] != 1) return std::nullopt;
  const bool big_endian = data == 2;
  const std::uint16_t type = Read16(header, kType, big_endian);
  if (type != kExecutable && type != kPositionIndependent) return std::nullopt;
  return ProgramKind{ExecutableFormat::kElf, Read16(header, kMachine, big_endian),
                     elf_class == 2 ? 64 : 32, big_endian};
}

std::optional<ProgramKind> PeKind(std::string_view header) {
  constexpr std::size_t kNewHeaderOffset = 0x3c;
  // From the "PE\0\0" signature: COFF Machine, Characteristics, optional header magic.
  constexpr std::size_t kMachine = 4, kCharacteristics = 22, kOptionalMagic = 24;
  constexpr std::uint16_t kExecutableImage = 0x0002, kDll = 0x2000;
  if (header.size() < kNewHeaderOffset + 4) return std::nullopt;
  const std::uint32_t pe = Little32(header.data() + kNewHeaderOffset);
  if (pe > header.size() || header.size() - pe < kOptionalMagic + 2) return std::nullopt;
  if (header.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  const std::uint16_t characteristics = Read16(header, pe + kCharacteristics, false);
  if (!(characteristics & kExecutableImage) || (characteristics & kDll)) return std::nullopt;
  int bits = 0;
  switch (Read16(header, pe + kOptionalMagic, false)) {
    case 0x10b:
      bits = 32;
      break;
    case 0x20b:
      bits = 64;
      break;
    default:
      return std::nullopt;
  }
  return ProgramKind{ExecutableFormat::kPe, Read16(header, pe + kMachine, false), bits, false};
}

struct FormatRule {
  std::string_view magic;
  std::optional<ProgramKind> (*kind)(std::string_view header);
};

constexpr FormatRule kFormats[] = {
    {std::string_view("\x7f"
                      "ELF",
                      4),
     ElfKind},
    {"MZ", PeKind},
};

std::string HexText(const std::array<unsigned char, 32>& bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xf];
  }
  return text;
}

}  // namespace

std::optional<ProgramKind> ProgramKindOf(std::string_view header) {
  for (const FormatRule& rule : kFormats) {
    if (header.starts_with(rule.magic)) return rule.kind(header);
  }
  return std::nullopt;
}

bool IsSha256Text(std::string_view text) {
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

Status CheckProgramFile(FileSystem& file_system, const std::filesystem::path& file,
                        const ProgramKind& expected, std::optional<std::string_view> sha256) {
  auto opened = file_system.OpenForReading(file);
  if (!opened.ok()) return opened.error();
  Sha256 digest;
  if (!digest.ok()) return Error{"SHA-256 unavailable"};
  // One pass: the header comes from the first bytes, the digest from all.
  std::string header;
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const auto read = (*opened)->Read(buffer.data(), buffer.size());
    if (!read.ok()) return read.error();
    if (*read == 0) break;
    if (header.size() < kProgramHeaderSize) {
      header.append(buffer.data(), std::min(*read, kProgramHeaderSize - header.size()));
    }
    if (sha256 && !digest.Add(buffer.data(), *read)) {
      return Error{"SHA-256 failed"};
    }
  }
  if (header.empty()) return Error{"the download is empty"};
  if (ProgramKindOf(header) != expected) return Error{"the download is no program for this system"};
  if (sha256) {
    const auto value = digest.Finish();
    if (!value) return Error{"SHA-256 failed"};
    if (HexText(*value) != ToAsciiLower(*sha256)) {
      return Error{"the download does not match its published SHA-256 digest"};
    }
  }
  return Status::Ok();
}

}  // namespace tidewell
