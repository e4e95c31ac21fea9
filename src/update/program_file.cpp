/*
 * Decides whether a file is a whole executable of the expected kind and, when a digest is given,
 * has that SHA-256. CheckProgramFile reads the first bytes, lets ProgramKindOf pick a parser by
 * magic number, then hands the same bytes to that format's layout check. The layout checks rely on
 * bounds the kind parsers have tested, so the kind check has to come first. Offsets and lengths
 * come from the file itself and are compared by subtraction, which cannot wrap.
 */
#include "update/program_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include "base/little_endian.h"
#include "base/unicode_text.h"
#include "platform/sha256.h"

namespace tidewell {
namespace {

// Takes the most significant byte first in either order, so one shift loop serves both: the bytes
// 12 34 give 0x1234 big-endian and 0x3412 little-endian, where the index runs from the last byte
// down. The caller guarantees that offset + width lies inside `bytes` and that width is at most 8.
std::uint64_t ReadUnsigned(std::string_view bytes, std::size_t offset, std::size_t width,
                           bool big_endian) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[offset + (big_endian ? i : width - 1 - i)]);
    value = value << 8 | byte;
  }
  return value;
}

std::uint16_t Read16(std::string_view bytes, std::size_t offset, bool big_endian) {
  return big_endian ? Big16(bytes.data() + offset) : Little16(bytes.data() + offset);
}

std::uint32_t Read32(std::string_view bytes, std::size_t offset) {
  return Little32(bytes.data() + offset);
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
  // Tested in this order so that the subtraction cannot wrap. The 26 bytes up to and including the
  // optional header's magic must be present: in a 4096-byte header the signature can start at 4070
  // at the latest.
  if (pe > header.size() || header.size() - pe < kOptionalMagic + 2) return std::nullopt;
  if (header.substr(pe, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  const std::uint16_t characteristics = Read16(header, pe + kCharacteristics, false);
  // A DLL carries the executable flag too, so both bits decide: 0x2022 has 0x0002 but also 0x2000
  // and is refused.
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

// The ELF literal is split because the hex escape would otherwise take the E as another digit.
constexpr FormatRule kFormats[] = {
    {std::string_view("\x7f"
                      "ELF",
                      4),
     ElfKind},
    {"MZ", PeKind},
};

// The bytes [offset, offset + length) of a file of `size` bytes, or a
// failure when any of them lies beyond its end.
Result<std::string> ReadRange(ReadableFile& file, std::uint64_t size, std::uint64_t offset,
                              std::uint64_t length) {
  if (offset > size || length > size - offset) return Error{"the download is cut short"};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  std::size_t done = 0;
  // ReadAt may deliver fewer bytes than asked, so the loop goes on from where it stopped; zero
  // bytes before the end means the file is shorter than its size said.
  while (done < bytes.size()) {
    const auto read = file.ReadAt(offset + done, bytes.data() + done, bytes.size() - done);
    if (!read.ok()) return read.error();
    if (*read == 0) return Error{"the download is cut short"};
    done += *read;
  }
  return bytes;
}

// Whether a range lies in a file of `size` bytes, without adding offset and length, which could
// overflow: for offset 90, length 20 and size 100 it finds 20 > 10 and fails. An empty range may
// start right at the end.
bool Inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// A table of `count` entries of `entry_size` bytes at `offset`.
Result<std::string> ReadTable(ReadableFile& file, std::uint64_t size, std::uint64_t offset,
                              std::uint64_t count, std::uint64_t entry_size) {
  // Bounds the count before the multiplication below, so the product cannot overflow or ask for a
  // huge buffer: 1000 bytes hold at most 15 entries of 64.
  if (entry_size != 0 && count > size / entry_size) return Error{"the download is cut short"};
  return ReadRange(file, size, offset, count * entry_size);
}

// An ELF program is whole when its program header table, every segment's
// file bytes, its section header table and every section with bytes in the
// file lie inside the file. It needs at least one loadable segment.
Status CheckElfLayout(ReadableFile& file, std::uint64_t size, std::string_view header) {
  const Error cut_short{"the download is cut short"};
  const bool wide = header[4] == 2, big = header[5] == 2;
  if (header.size() < (wide ? 64u : 52u)) return cut_short;
  const auto field = [&](std::string_view bytes, std::size_t offset, std::size_t width) {
    return ReadUnsigned(bytes, offset, width, big);
  };
  const std::size_t word = wide ? 8 : 4;
  const std::uint64_t segments_offset = field(header, wide ? 32 : 28, word);
  const std::uint64_t sections_offset = field(header, wide ? 40 : 32, word);
  const std::uint64_t segment_entry = field(header, wide ? 54 : 42, 2);
  const std::uint64_t segment_count = field(header, wide ? 56 : 44, 2);
  const std::uint64_t section_entry = field(header, wide ? 58 : 46, 2);
  std::uint64_t section_count = field(header, wide ? 60 : 48, 2);

  constexpr std::uint32_t kLoadable = 1;
  // Entries may be larger than the format's minimum, since the loop steps by the stated size, but
  // smaller ones would let the field reads run past the table's end.
  if (segment_count == 0 || segment_entry < (wide ? 56u : 32u)) {
    return Error{"the download has no loadable segments"};
  }
  const auto segments = ReadTable(file, size, segments_offset, segment_count, segment_entry);
  if (!segments.ok()) return segments.status();
  bool loadable = false;
  for (std::uint64_t i = 0; i < segment_count; ++i) {
    const std::string_view entry = std::string_view(*segments).substr(i * segment_entry);
    loadable = loadable || field(entry, 0, 4) == kLoadable;
    // Checks every segment, loadable or not, so the loop does not stop at the first loadable one.
    if (!Inside(field(entry, wide ? 8 : 4, word), field(entry, wide ? 32 : 16, word), size)) {
      return cut_short;
    }
  }
  if (!loadable) return Error{"the download has no loadable segments"};

  if (sections_offset == 0) return Status::Ok();  // no section table, as after strip -s
  if (section_entry < (wide ? 64u : 40u)) return Error{"the download's sections are damaged"};
  if (section_count == 0) {
    // More sections than the header can count: the first entry's size holds the number.
    const auto first = ReadRange(file, size, sections_offset, section_entry);
    if (!first.ok()) return first.status();
    section_count = field(*first, wide ? 32 : 20, word);
  }
  const auto sections = ReadTable(file, size, sections_offset, section_count, section_entry);
  if (!sections.ok()) return sections.status();
  constexpr std::uint32_t kUnused = 0, kNoBits = 8;
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::string_view entry = std::string_view(*sections).substr(i * section_entry);
    const auto type = field(entry, 4, 4);
    // These entries occupy no bytes in the file: a no-bits section such as .bss states its size in
    // memory, which may well exceed the file.
    if (type == kUnused || type == kNoBits) continue;
    if (!Inside(field(entry, wide ? 24 : 16, word), field(entry, wide ? 32 : 20, word), size)) {
      return cut_short;
    }
  }
  return Status::Ok();
}

// A PE image is whole when its headers, every section's raw data and its
// signature (when it has one) lie inside the file. It needs at least one
// section.
Status CheckPeLayout(ReadableFile& file, std::uint64_t size, std::string_view header) {
  const Error cut_short{"the download is cut short"};
  // PeKind has made sure that `header` reaches to pe + 26, which covers the reads up to the
  // optional header's magic.
  const std::uint32_t pe = Read32(header, 0x3c);
  const std::uint16_t section_count = Read16(header, pe + 6, false);
  const std::uint16_t optional_size = Read16(header, pe + 20, false);
  const bool wide = Read16(header, pe + 24, false) == 0x20b;
  // Optional header: SizeOfHeaders, NumberOfRvaAndSizes, then the data directories.
  constexpr std::size_t kHeadersSize = 60;
  const std::size_t directory_count_at = wide ? 108 : 92;
  if (section_count == 0) return Error{"the download has no sections"};
  // The optional header must reach past its directory count, so 112 bytes in a 64-bit image and 96
  // in a 32-bit one; the fixed reads below depend on it.
  if (optional_size < directory_count_at + 4) return Error{"the download's headers are damaged"};
  const std::uint64_t table_at = std::uint64_t{pe} + 24 + optional_size;
  // Read again from the file because the section table can reach beyond the leading bytes in
  // `header`.
  const auto headers = ReadRange(file, size, 0, table_at + std::uint64_t{section_count} * 40);
  if (!headers.ok()) return headers.status();
  const std::string_view optional = std::string_view(*headers).substr(pe + 24);
  if (Read32(optional, kHeadersSize) > size) return cut_short;

  for (std::uint16_t i = 0; i < section_count; ++i) {
    const std::string_view entry = std::string_view(*headers).substr(table_at + i * 40u);
    // SizeOfRawData, PointerToRawData.
    const std::uint32_t raw_size = Read32(entry, 16);
    // A section without raw data has no bytes in the file, so its pointer is not looked at.
    if (raw_size != 0 && !Inside(Read32(entry, 20), raw_size, size)) return cut_short;
  }
  // The certificate table is the one directory addressed by file offset.
  constexpr std::size_t kCertificates = 4;
  // Directories take 8 bytes each, so the entry is at 112 + 4 * 8 = 144 in a 64-bit image and at
  // 128 in a 32-bit one.
  const std::size_t certificates_at = directory_count_at + 4 + kCertificates * 8;
  // The entry exists only if the count includes it and the optional header is long enough;
  // otherwise these positions could already belong to the section table.
  if (Read32(optional, directory_count_at) > kCertificates &&
      optional_size >= certificates_at + 8) {
    const std::uint32_t length = Read32(optional, certificates_at + 4);
    if (length != 0 && !Inside(Read32(optional, certificates_at), length, size)) return cut_short;
  }
  return Status::Ok();
}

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
  const auto size = (*opened)->Size();
  if (!size.ok()) return size.error();
  if (*size == 0) return Error{"the download is empty"};
  const auto header =
      ReadRange(**opened, *size, 0, std::min<std::uint64_t>(*size, kProgramHeaderSize));
  if (!header.ok()) return header.error();
  const auto kind = ProgramKindOf(*header);
  // An unrecognised file gives nullopt, which differs from any expected kind, so `kind` holds a
  // value from here on.
  if (kind != expected) return Error{"the download is no program for this system"};
  const Status whole = kind->format == ExecutableFormat::kElf
                           ? CheckElfLayout(**opened, *size, *header)
                           : CheckPeLayout(**opened, *size, *header);
  if (!whole.ok()) return whole;
  if (!sha256) return Status::Ok();

  Sha256 digest;
  if (!digest.ok()) return Error{"SHA-256 unavailable"};
  std::array<char, 64 * 1024> buffer;
  // Hashes the file in pieces with sequential reads from its start; this needs the earlier ReadAt
  // calls to have left the read position alone.
  for (;;) {
    const auto read = (*opened)->Read(buffer.data(), buffer.size());
    if (!read.ok()) return read.error();
    if (*read == 0) break;
    if (!digest.Add(buffer.data(), *read)) return Error{"SHA-256 failed"};
  }
  const auto value = digest.Finish();
  if (!value) return Error{"SHA-256 failed"};
  // HexText writes lower case, so only the given digest needs converting. Its form is not tested
  // here: text that is no digest simply never matches.
  if (HexText(*value) != ToAsciiLower(*sha256)) {
    return Error{"the download does not match its published SHA-256 digest"};
  }
  return Status::Ok();
}

}  // namespace tidewell
