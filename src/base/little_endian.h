// Fixed-size integers in byte buffers, as file formats store them: the ZIP
// records (all little-endian) and program headers (PE little-endian, ELF
// either way). Reads take a pointer to at least as many bytes as the
// integer's size; the caller checks the bounds.
#pragma once

#include <cstdint>
#include <string>

namespace tidewell {

inline std::uint16_t Little16(const void* data) {
  const auto* p = static_cast<const unsigned char*>(data);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Little32(const void* data) {
  const auto* p = static_cast<const unsigned char*>(data);
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t Little64(const void* data) {
  const auto* p = static_cast<const unsigned char*>(data);
  return Little32(p) | (static_cast<std::uint64_t>(Little32(p + 4)) << 32);
}

inline std::uint16_t Big16(const void* data) {
  const auto* p = static_cast<const unsigned char*>(data);
  return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

// Appends the low 16, 32 or 64 bits of `value`, least significant byte first.
inline void AppendLittle16(std::string& out, std::uint64_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

inline void AppendLittle32(std::string& out, std::uint64_t value) {
  AppendLittle16(out, value & 0xFFFF);
  AppendLittle16(out, (value >> 16) & 0xFFFF);
}

inline void AppendLittle64(std::string& out, std::uint64_t value) {
  AppendLittle32(out, value & 0xFFFFFFFF);
  AppendLittle32(out, value >> 32);
}

}  // namespace tidewell
