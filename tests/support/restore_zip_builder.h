// Test archives declared as data, byte by byte.
//
// A deliberately plain ZIP writer for tests of the reading side: any stored
// name bytes (NUL, invalid UTF-8, "..\x"), any of the methods a reader may
// meet (Stored, Deflate, bzip2, LZMA, Zstandard, XZ), and the faults a
// damaged or hostile archive carries (a wrong CRC-32, a wrong size, data that
// does not decompress, the encryption flag, an unknown method). Its output is
// checked once against Python's zipfile module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell::testing {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kBzip2 = 12;
inline constexpr std::uint16_t kLzma = 14;
inline constexpr std::uint16_t kZstandard = 93;
inline constexpr std::uint16_t kXz = 95;

struct ZipEntrySpec {
  std::string name;  // the stored name bytes, unchanged
  std::string data;  // the plain content
  std::uint16_t method = kStored;
  // Faults: stored as the entry's data instead of `data` compressed; the
  // declared CRC-32 / plain size instead of the true ones; general-purpose
  // flag bits added (bit 0: encrypted).
  std::optional<std::string> compressed = std::nullopt;
  std::optional<std::uint32_t> crc = std::nullopt;
  std::optional<std::uint32_t> size = std::nullopt;
  std::uint16_t extra_flags = 0;
};

// `data` compressed as `method` stores it in a ZIP entry.
std::string CompressForZip(std::uint16_t method, std::string_view data);
// The LZMA method as 7-Zip writes it: no end marker, the size is known.
std::string LzmaWithoutEndMarker(std::string_view data);

std::string ZipBytes(const std::vector<ZipEntrySpec>& entries);
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries);

}  // namespace tidewell::testing
