/*
 * Builds minimal ELF and PE executables as byte strings. Both functions size a zero-filled header
 * block, patch chosen fields through PutUnsigned at their format's offsets and append the same
 * body, so fields not written stay zero. The bit width decides the layout; ELF also honours the
 * byte order, while PE is written little-endian throughout. Neither looks at the format in `kind`,
 * so the caller must pass a fitting one.
 */
#include "support/program_files.h"

namespace tidewell::testing {
namespace {

// Overwrites `width` bytes in place: 0x1234 at width 2 gives 34 12, or 12 34 when big-endian. The
// range must already lie inside `bytes`, as nothing grows it.
void PutUnsigned(std::string& bytes, std::size_t offset, std::uint64_t value, std::size_t width,
                 bool big_endian) {
  for (std::size_t i = 0; i < width; ++i) {
    bytes[offset + (big_endian ? width - 1 - i : i)] = static_cast<char>(value >> (8 * i) & 0xff);
  }
}

const std::string kBody = std::string(300, '\x90') + "program body";

}  // namespace

std::string ElfProgram(const ProgramKind& kind, std::uint16_t type) {
  const bool wide = kind.bits == 64, big = kind.big_endian;
  const std::size_t header_size = wide ? 64 : 52, segment_size = wide ? 56 : 32;
  std::string bytes(header_size + segment_size, '\0');
  const auto put = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
    PutUnsigned(bytes, offset, value, width, big);
  };
  // The literal is split because a hex escape takes every hex digit that follows, and E is one.
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = wide ? 2 : 1;
  bytes[5] = big ? 2 : 1;
  bytes[6] = 1;
  put(16, type, 2);
  put(18, kind.machine, 2);
  // One loadable segment holding the whole file; no section table.
  put(wide ? 32 : 28, header_size, wide ? 8 : 4);
  put(wide ? 54 : 42, segment_size, 2);
  put(wide ? 56 : 44, 1, 2);
  // For 64 bits this is 64 + 56 + 312 = 432 bytes, the body being 300 filler bytes and 12 letters
  // of text.
  const std::size_t segment = header_size, total = bytes.size() + kBody.size();
  put(segment, 1, 4);
  put(segment + (wide ? 32 : 16), total, wide ? 8 : 4);
  return bytes + kBody;
}

std::string PeProgram(const ProgramKind& kind, std::uint16_t characteristics) {
  constexpr std::uint32_t kPeOffset = 0x80;
  const bool wide = kind.bits == 64;
  const std::uint16_t optional_size = wide ? 240 : 224;
  // The 24 bytes are the 4-byte signature and the 20-byte COFF header. For 64 bits the section
  // header starts at 128 + 24 + 240 = 392 and the body at 432.
  const std::size_t sections = kPeOffset + 24 + optional_size, headers = sections + 40;
  std::string bytes(headers, '\0');
  const auto put = [&](std::size_t offset, std::uint64_t value, std::size_t width) {
    PutUnsigned(bytes, offset, value, width, false);
  };
  bytes.replace(0, 2, "MZ");
  put(0x3c, kPeOffset, 4);
  // The explicit length keeps the two zero bytes, at which a plain C string would end.
  bytes.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  put(kPeOffset + 4, kind.machine, 2);
  put(kPeOffset + 6, 1, 2);  // one section
  put(kPeOffset + 20, optional_size, 2);
  put(kPeOffset + 22, characteristics, 2);
  const std::size_t optional = kPeOffset + 24;
  put(optional, wide ? 0x20b : 0x10b, 2);
  put(optional + 60, headers, 4);           // SizeOfHeaders
  put(optional + (wide ? 108 : 92), 16, 4);  // NumberOfRvaAndSizes
  // The section's raw data is the body.
  bytes.replace(sections, 5, ".text");
  put(sections + 16, kBody.size(), 4);
  put(sections + 20, headers, 4);
  return bytes + kBody;
}

}  // namespace tidewell::testing
