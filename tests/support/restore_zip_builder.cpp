/*
 * Builds ZIP archives in memory from entry descriptions whose checksum, sizes, flags and packed
 * bytes a test may override. ZipBytes packs each entry through CompressForZip, or takes the bytes
 * given, and appends the local header and data to one string and the directory record to another.
 * The directory and the end record follow after the last entry. WriteZip puts the result on disk.
 * Sizes and offsets are plain 32-bit fields and the entry count is a 16-bit one, so archives must
 * stay within those limits.
 */
#include "support/restore_zip_builder.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <stdexcept>

namespace tidewell::testing {
namespace {

// Low byte first, as ZIP stores its numbers: 0x5021 becomes 21 50. Higher bits are dropped.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 comes out as 50 4b 03 04, which begins with the letters
// PK.
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

std::string Deflate(std::string_view data) {
  z_stream stream{};
  // Negative window bits ask for a raw deflate stream without zlib's header and trailer, the form
  // ZIP stores; 15 is the 32 KiB window.
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  // The bound leaves room for the whole stream in a single Z_FINISH call, so any answer but
  // Z_STREAM_END is a failure.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Bzip2(std::string_view data) {
  // bzip2 asks for room for the data plus 1% and 600 bytes: 1000 bytes get 1000 + 10 + 600 = 1610.
  // `length` goes in as the capacity and comes back as the size used.
  unsigned int length = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(length, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK) {
    throw std::runtime_error("bzip2");
  }
  out.resize(length);
  return out;
}

// ZIP's LZMA form: SDK version 9.20, properties size 5, the properties, then
// the raw stream that the filter `encoder` writes with `options`.
std::string LzmaZipForm(std::string_view data, lzma_options_lzma& options, lzma_vli encoder) {
  // The properties come from the plain LZMA1 filter in both cases; only the data goes through
  // `encoder`. Both chains point at the same options, so header and stream agree.
  lzma_filter plain[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_filter filters[] = {{encoder, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::uint8_t properties[5];
  if (lzma_properties_encode(plain, properties) != LZMA_OK) throw std::runtime_error("lzma");
  std::string out = {9, 20, 5, 0};
  out.append(reinterpret_cast<char*>(properties), 5);
  // Leaves room for data that does not shrink: 1000 bytes get 1000 + 500 + 1024 = 2524. The
  // encoder reports an error rather than write past it.
  std::string raw(data.size() + data.size() / 2 + 1024, '\0');
  std::size_t position = 0;
  if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                             data.size(), reinterpret_cast<std::uint8_t*>(raw.data()), &position,
                             raw.size()) != LZMA_OK) {
    throw std::runtime_error("lzma");
  }
  raw.resize(position);
  return out + raw;
}

// The stream ends with an end marker (flag bit 1).
std::string Lzma(std::string_view data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  return LzmaZipForm(data, options, LZMA_FILTER_LZMA1);
}

}  // namespace

// As 7-Zip writes it by default: the size is known, so no end marker.
std::string LzmaWithoutEndMarker(std::string_view data) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  // Zero flags leave out the permission for an end marker, so the encoder must be told the exact
  // uncompressed size, split into two 32-bit halves.
  options.ext_flags = 0;
  options.ext_size_low = static_cast<std::uint32_t>(data.size());
  options.ext_size_high = static_cast<std::uint32_t>(static_cast<std::uint64_t>(data.size()) >> 32);
  return LzmaZipForm(data, options, LZMA_FILTER_LZMA1EXT);
}

namespace {

std::string Xz(std::string_view data) {
  std::string out(lzma_stream_buffer_bound(data.size()), '\0');
  std::size_t position = 0;
  // Unlike the LZMA form, this is a complete .xz stream with its own headers and CRC64 check.
  if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &position,
                              out.size()) != LZMA_OK) {
    throw std::runtime_error("xz");
  }
  out.resize(position);
  return out;
}

std::string Zstandard(std::string_view data) {
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t length = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  // The return value is either a size or an error code, so it must be tested before it is used as
  // a length.
  if (ZSTD_isError(length)) throw std::runtime_error("zstd");
  out.resize(length);
  return out;
}

}  // namespace

// Throws for a method without a case here. An entry with such a method must bring its own
// `compressed` bytes, for which ZipBytes does not call this.
std::string CompressForZip(std::uint16_t method, std::string_view data) {
  switch (method) {
    case kStored:
      return std::string(data);
    case kDeflate:
      return Deflate(data);
    case kBzip2:
      return Bzip2(data);
    case kLzma:
      return Lzma(data);
    case kZstandard:
      return Zstandard(data);
    case kXz:
      return Xz(data);
  }
  throw std::runtime_error("no compressor for method " + std::to_string(method));
}

std::string ZipBytes(const std::vector<ZipEntrySpec>& entries) {
  std::string archive;
  std::string directory;
  for (const ZipEntrySpec& entry : entries) {
    // Each override replaces just its own value. With `compressed` set, checksum and size still
    // come from `data` unless they are overridden too, so the headers can disagree with the stored
    // bytes.
    const std::string data =
        entry.compressed ? *entry.compressed : CompressForZip(entry.method, entry.data);
    const std::uint32_t crc =
        entry.crc ? *entry.crc
                  : static_cast<std::uint32_t>(crc32_z(
                        0, reinterpret_cast<const Bytef*>(entry.data.data()), entry.data.size()));
    const std::uint32_t size =
        entry.size ? *entry.size : static_cast<std::uint32_t>(entry.data.size());
    std::uint16_t flags = entry.extra_flags;
    // Lzma writes the marker, but bytes supplied by the caller, such as those of
    // LzmaWithoutEndMarker, may lack it; their flags are left to `extra_flags`.
    if (entry.method == kLzma && !entry.compressed) flags |= 2;  // end marker present
    // The version is ten times its number: 20 is 2.0, 63 is 6.3.
    const std::uint16_t needed = entry.method == kStored || entry.method == kDeflate ? 20 : 63;
    // Taken before the local header is appended, because the directory record must point at its
    // first byte. After a first entry with a 5-letter name and 10 stored bytes, the next offset is
    // 30 + 5 + 10 = 45.
    const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());

    // Fields shared by the local header and the central directory record.
    std::string common;
    Put16(common, needed);
    Put16(common, flags);
    Put16(common, entry.method);
    Put16(common, 0);       // time
    // Years count from 1980 in the top seven bits: (40 << 9) | (1 << 5) | 1 = 0x5021.
    Put16(common, 0x5021);  // date: 2020-01-01
    Put32(common, crc);
    Put32(common, static_cast<std::uint32_t>(data.size()));
    Put32(common, size);
    Put16(common, static_cast<std::uint32_t>(entry.name.size()));
    Put16(common, 0);  // extra field length

    Put32(archive, 0x04034b50);
    archive += common;
    archive += entry.name;
    archive += data;

    Put32(directory, 0x02014b50);
    Put16(directory, (3 << 8) | 45);  // made by: Unix, 4.5
    directory += common;
    Put16(directory, 0);  // comment length
    Put16(directory, 0);  // disk
    Put16(directory, 0);  // internal attributes
    // The upper half holds the Unix mode, a regular file with permissions 0644; it has that
    // meaning because the record says it was made on Unix.
    Put32(directory, 0100644u << 16);
    Put32(directory, offset);
    directory += entry.name;
  }
  // Must be read before the directory is appended, while the archive's size is still where the
  // directory will start.
  const std::uint32_t directory_offset = static_cast<std::uint32_t>(archive.size());
  archive += directory;
  Put32(archive, 0x06054b50);
  Put16(archive, 0);
  Put16(archive, 0);
  // The count is stored twice, for this disk and for the whole archive, which are the same here.
  Put16(archive, static_cast<std::uint32_t>(entries.size()));
  Put16(archive, static_cast<std::uint32_t>(entries.size()));
  Put32(archive, static_cast<std::uint32_t>(directory.size()));
  Put32(archive, directory_offset);
  Put16(archive, 0);
  return archive;
}

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries) {
  std::filesystem::create_directories(path.parent_path());
  // Binary mode keeps Windows from turning newline bytes into CR LF, which would shift every
  // offset; an existing archive is replaced.
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  const std::string bytes = ZipBytes(entries);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!stream) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tidewell::testing
