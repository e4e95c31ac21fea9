// The fixed numbers of the ZIP format (PKWARE APPNOTE) that the archive
// writer and the central-directory reader rely on: record signatures, the sizes
// of the fixed parts of records, and the flag bits and extra-field ids the
// program writes or checks. All fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tidewell::zip_format {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t kEndSignature = 0x06054b50;

// Each record's fixed part, before its variable-length name, extra fields
// and comment.
inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kEndSize = 22;
// The Zip64 end record's own size field counts neither itself nor the
// signature before it.
inline constexpr std::size_t kZip64EndSizeFieldExcludes = 12;

// Where the CRC-32 and then the two sizes sit in a local header.
inline constexpr std::size_t kLocalCrcOffset = 14;

inline constexpr std::uint16_t kFlagEncrypted = 1 << 0;
inline constexpr std::uint16_t kFlagUtf8Name = 1 << 11;

inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

}  // namespace tidewell::zip_format
