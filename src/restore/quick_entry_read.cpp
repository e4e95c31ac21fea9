/*
 * Goes from the end record through the central directory to one local entry, giving up with
 * nothing at the first thing that is not plain. QuickReadRootEntry locates the directory,
 * FindRecord goes through its records and fills an EntryRecord, and ReadEntryText uses that to
 * fetch and check the text. The directory's offset, found first, is also the upper bound for the
 * entry's data. No failure carries a reason, so a caller cannot tell a missing name from a damaged
 * archive.
 */
#include "restore/quick_entry_read.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/little_endian.h"
#include "base/unicode_text.h"
#include "base/zip_format.h"
#include "restore/central_directory.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

using namespace zip_format;

// Extra fields that exactly fill their space.
bool ExtraFieldsWellFormed(const void* extra, std::size_t size) {
  const auto* fields = static_cast<const unsigned char*>(extra);
  std::size_t at = 0;
  while (size - at >= 4) at += 4 + Little16(fields + at + 2);
  return at == size;
}

// What the central directory says about the entry that was found.
struct EntryRecord {
  std::size_t wanted = 0;  // index into the wanted names
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// Checks every record and answers the first record of the most preferred
// name, or nothing when a record is malformed or none has a wanted name.
std::optional<EntryRecord> FindRecord(CentralDirectoryWalker& records, std::uint64_t entries,
                                      std::span<const std::string_view> names) {
  std::optional<EntryRecord> best;
  // The walk goes on after a match: a more preferred name may still follow, and a malformed record
  // further on must turn the whole answer into nothing.
  for (std::uint64_t i = 0; i < entries; ++i) {
    const auto record = records.Next();
    if (!record) return std::nullopt;
    const std::string_view extra = record->extra;
    if (!ExtraFieldsWellFormed(extra.data(), extra.size())) return std::nullopt;
    if ((record->flags & kFlagUtf8Name) && !IsValidUtf8(record->name)) return std::nullopt;
    EntryRecord entry{0,
                      record->flags,
                      record->method,
                      record->crc,
                      record->compressed_size,
                      record->size,
                      record->local_offset};
    // Only an offset may live in a Zip64 field, as in the program's own
    // archives (whose entries stay below 4 GiB).
    if (entry.compressed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        record->first_disk == 0xFFFF) {
      return std::nullopt;
    }
    // This value in the 32-bit slot sends the reader to the Zip64 extra field. That field holds
    // just the values whose own slots are saturated, and saturated sizes were turned away above,
    // so the offset is its first eight bytes.
    if (entry.offset == 0xFFFFFFFF) {
      std::size_t field = 0;
      while (field < extra.size() && Little16(extra.data() + field) != kZip64ExtraId) {
        field += 4 + Little16(extra.data() + field + 2);
      }
      // The fields are known by now to end exactly at extra.size(), so landing there means there
      // was no Zip64 field.
      if (field == extra.size() || Little16(extra.data() + field + 2) < 8) return std::nullopt;
      entry.offset = Little64(extra.data() + field + 4);
    }
    const auto wanted = std::find(names.begin(), names.end(), record->name);
    // Strictly less keeps the first of two records with one name. With manifest.json at index 0
    // and metadata.json at 1, a metadata record sets wanted to 1, a later manifest record replaces
    // it with 0, and a second manifest fails 0 < 0.
    if (wanted != names.end() && (!best || wanted < names.begin() + best->wanted)) {
      entry.wanted = static_cast<std::size_t>(wanted - names.begin());
      best = entry;
    }
  }
  if (!records.AllRead()) return std::nullopt;
  return best;
}

// Judges the record before reading anything, so the data and text buffers are sized by numbers
// already held to kMaxEntryTextSize.
std::optional<std::string> ReadEntryText(ReadableFile& file, const EntryRecord& entry,
                                         std::string_view name, std::uint64_t directory_offset) {
  if ((entry.flags & kFlagEncrypted) || entry.size > kMaxEntryTextSize ||
      entry.compressed_size > kMaxEntryTextSize) {
    return std::nullopt;
  }
  if (entry.method != 0 && entry.method != 8) return std::nullopt;
  if (entry.method == 0 && entry.compressed_size != entry.size) return std::nullopt;

  unsigned char header[kLocalHeaderSize];
  // The order counts: the header bytes mean something only after ReadExactly has succeeded, and
  // the name lengths must agree before the names are compared below.
  if (entry.offset > directory_offset ||
      !ReadExactly(file, entry.offset, header, sizeof header) ||
      Little32(header) != kLocalHeaderSignature || (Little16(header + 6) & kFlagEncrypted) ||
      Little16(header + 26) != name.size()) {
    return std::nullopt;
  }
  const std::size_t local_extra_size = Little16(header + 28);
  // Holds the local name followed by the local extra field, whose length may differ from the
  // directory's. A 13-byte name with 9 bytes of extra puts the data 22 bytes past the fixed
  // header.
  std::vector<unsigned char> local(name.size() + local_extra_size);
  const std::uint64_t data_offset = entry.offset + kLocalHeaderSize + local.size();
  if (data_offset + entry.compressed_size > directory_offset ||
      !ReadExactly(file, entry.offset + kLocalHeaderSize, local.data(), local.size()) ||
      std::memcmp(local.data(), name.data(), name.size()) != 0 ||
      !ExtraFieldsWellFormed(local.data() + name.size(), local_extra_size)) {
    return std::nullopt;
  }

  std::string data(static_cast<std::size_t>(entry.compressed_size), '\0');
  if (!ReadExactly(file, data_offset, data.data(), data.size())) return std::nullopt;
  std::string text;
  if (entry.method == 0) {
    text = std::move(data);
  } else {
    text.resize(static_cast<std::size_t>(entry.size));
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (decompressor == nullptr) return std::nullopt;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor, data.data(), data.size(), text.data(), text.size(), &consumed, &produced);
    libdeflate_free_decompressor(decompressor);
    // Given the two counters, libdeflate reports success even when the output is shorter than the
    // buffer or input is left over, so both counts must be compared with the record's sizes.
    if (result != LIBDEFLATE_SUCCESS || consumed != data.size() || produced != text.size()) {
      return std::nullopt;
    }
  }
  // The CRC-32 is that of the uncompressed bytes, so one check serves both methods.
  if (libdeflate_crc32(0, text.data(), text.size()) != entry.crc || !IsValidUtf8(text)) {
    return std::nullopt;
  }
  return text;
}

}  // namespace

std::optional<QuickEntryText> QuickReadRootEntry(FileSystem& file_system,
                                                 const std::filesystem::path& archive_path,
                                                 std::span<const std::string_view> names) {
  std::error_code error;
  // With an error_code, a missing or unreachable path gives false instead of an exception.
  if (!std::filesystem::is_regular_file(archive_path, error)) return std::nullopt;
  auto file = file_system.OpenForReading(archive_path);
  if (!file.ok()) return std::nullopt;
  auto file_size = (*file)->Size();
  if (!file_size.ok()) return std::nullopt;

  const auto place = FindPlainCentralDirectory(**file, *file_size);
  if (!place) return std::nullopt;
  CentralDirectoryWalker records(**file, *place);
  const auto entry = FindRecord(records, place->entries, names);
  if (!entry) return std::nullopt;

  const std::string_view name = names[entry->wanted];
  auto text = ReadEntryText(**file, *entry, name, place->offset);
  if (!text) return std::nullopt;
  // The name is copied, so the result does not lean on the caller's views.
  return QuickEntryText{std::string(name), std::move(*text)};
}

}  // namespace tidewell
