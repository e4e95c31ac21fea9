#include "restore/quick_entry_read.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/unicode_text.h"
#include "base/zip_format.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

using namespace zip_format;

// libzip looks for end records in this many bytes at the end of the file;
// a second one there could make it choose another directory.
constexpr std::uint64_t kEndSearchSize = 65535 + kEndSize + kZip64LocatorSize;

std::uint16_t Read16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(Read16(p)) | static_cast<std::uint32_t>(Read16(p + 2)) << 16;
}
std::uint64_t Read64(const unsigned char* p) {
  return static_cast<std::uint64_t>(Read32(p)) | static_cast<std::uint64_t>(Read32(p + 4)) << 32;
}

bool ReadExactly(ReadableFile& file, std::uint64_t offset, void* buffer, std::size_t size) {
  auto count = file.ReadAt(offset, buffer, size);
  return count.ok() && *count == size;
}

// Extra fields that exactly fill their space.
bool ExtraFieldsWellFormed(const unsigned char* extra, std::size_t size) {
  std::size_t at = 0;
  while (size - at >= 4) at += 4 + Read16(extra + at + 2);
  return at == size;
}

// Where the central directory is, from end records that leave no doubt.
struct DirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

std::optional<DirectoryPlace> FindDirectory(ReadableFile& file, std::uint64_t file_size) {
  const std::uint64_t tail_size = std::min(file_size, kEndSearchSize);
  if (tail_size < kEndSize) return std::nullopt;
  const std::uint64_t tail_offset = file_size - tail_size;
  std::vector<unsigned char> tail(static_cast<std::size_t>(tail_size));
  if (!ReadExactly(file, tail_offset, tail.data(), tail.size())) return std::nullopt;

  // Exactly one end record, followed by exactly its comment.
  std::optional<std::size_t> end;
  for (std::size_t at = 0; at + 4 <= tail.size(); ++at) {
    if (tail[at] == 'P' && Read32(&tail[at]) == kEndSignature) {
      if (end) return std::nullopt;
      end = at;
    }
  }
  if (!end || tail.size() - *end < kEndSize) return std::nullopt;
  const unsigned char* record = &tail[*end];
  if (*end + kEndSize + Read16(record + 20) != tail.size()) return std::nullopt;
  if (Read16(record + 4) != 0 || Read16(record + 6) != 0) return std::nullopt;  // one disk
  if (Read16(record + 8) != Read16(record + 10)) return std::nullopt;
  const std::uint64_t end_offset = tail_offset + *end;

  DirectoryPlace place{Read32(record + 16), Read32(record + 12), Read16(record + 10)};
  std::uint64_t directory_end = end_offset;
  const bool has_locator =
      *end >= kZip64LocatorSize && Read32(&tail[*end - kZip64LocatorSize]) == kZip64LocatorSignature;
  if (has_locator) {
    // The Zip64 end record must sit right before its locator, and every
    // field of the end record must agree with it or defer to it.
    const unsigned char* locator = &tail[*end - kZip64LocatorSize];
    const std::uint64_t zip64_offset = Read64(locator + 8);
    if (Read32(locator + 4) != 0 || Read32(locator + 16) != 1 ||
        zip64_offset + kZip64EndSize != end_offset - kZip64LocatorSize) {
      return std::nullopt;
    }
    unsigned char zip64[kZip64EndSize];
    if (!ReadExactly(file, zip64_offset, zip64, sizeof zip64) ||
        Read32(zip64) != kZip64EndSignature ||
        Read64(zip64 + 4) != kZip64EndSize - kZip64EndSizeFieldExcludes ||
        Read32(zip64 + 16) != 0 || Read32(zip64 + 20) != 0 ||
        Read64(zip64 + 24) != Read64(zip64 + 32)) {
      return std::nullopt;
    }
    const DirectoryPlace zip64_place{Read64(zip64 + 48), Read64(zip64 + 40), Read64(zip64 + 32)};
    const auto agrees = [](std::uint64_t short_value, std::uint64_t full, std::uint64_t max) {
      return short_value == full || short_value == max;
    };
    if (!agrees(place.offset, zip64_place.offset, 0xFFFFFFFF) ||
        !agrees(place.size, zip64_place.size, 0xFFFFFFFF) ||
        !agrees(place.entries, zip64_place.entries, 0xFFFF)) {
      return std::nullopt;
    }
    place = zip64_place;
    directory_end = zip64_offset;
  } else if (place.offset == 0xFFFFFFFF || place.size == 0xFFFFFFFF || place.entries == 0xFFFF) {
    return std::nullopt;
  }
  if (place.offset > directory_end || place.size != directory_end - place.offset) {
    return std::nullopt;
  }
  return place;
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

// The central directory's records front to back, read a window at a time.
class DirectoryRecords {
 public:
  DirectoryRecords(ReadableFile& file, const DirectoryPlace& place)
      : file_(file), next_offset_(place.offset), left_to_read_(place.size) {}

  // The next whole record, its name and extra fields included; nothing at
  // the end of the directory or when a record is malformed or unreadable.
  const unsigned char* Next() {
    if (!Fill(kCentralHeaderSize)) return nullptr;
    const unsigned char* record = window_.data() + position_;
    if (Read32(record) != kCentralHeaderSignature) return nullptr;
    const std::size_t size =
        kCentralHeaderSize + Read16(record + 28) + Read16(record + 30) + Read16(record + 32);
    if (!Fill(size)) return nullptr;
    record = window_.data() + position_;
    position_ += size;
    return record;
  }

  // Whether every byte of the directory has been handed out.
  bool AllRead() const { return left_to_read_ == 0 && position_ == window_.size(); }

 private:
  // The directory is read this much at a time; a larger record (a name and
  // extra fields reach 192 KiB) is read whole. Each page of the window costs
  // a fresh process a page fault, more than reading the same bytes in steps.
  static constexpr std::size_t kReadStep = 64 * 1024;

  // At least `size` bytes from the current position in the window.
  bool Fill(std::size_t size) {
    if (window_.size() - position_ >= size) return true;
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
    const std::size_t kept = window_.size();
    const std::size_t more = static_cast<std::size_t>(
        std::min<std::uint64_t>(left_to_read_, std::max(kReadStep, size) - kept));
    window_.resize(kept + more);
    if (!ReadExactly(file_, next_offset_, window_.data() + kept, more)) return false;
    next_offset_ += more;
    left_to_read_ -= more;
    return window_.size() >= size;
  }

  ReadableFile& file_;
  std::uint64_t next_offset_;
  std::uint64_t left_to_read_;
  std::vector<unsigned char> window_;
  std::size_t position_ = 0;
};

// Checks every record and answers the first record of the most preferred
// name, or nothing when a record is malformed or none has a wanted name.
std::optional<EntryRecord> FindRecord(DirectoryRecords& records, std::uint64_t entries,
                                      std::span<const std::string_view> names) {
  std::optional<EntryRecord> best;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const unsigned char* record = records.Next();
    if (record == nullptr) return std::nullopt;
    const std::uint16_t flags = Read16(record + 8);
    const std::size_t name_size = Read16(record + 28);
    const std::size_t extra_size = Read16(record + 30);
    const std::string_view name(reinterpret_cast<const char*>(record + kCentralHeaderSize),
                                name_size);
    const unsigned char* extra = record + kCentralHeaderSize + name_size;
    if (!ExtraFieldsWellFormed(extra, extra_size)) return std::nullopt;
    if ((flags & kFlagUtf8Name) && !IsValidUtf8(name)) return std::nullopt;
    EntryRecord entry{0,
                      flags,
                      Read16(record + 10),
                      Read32(record + 16),
                      Read32(record + 20),
                      Read32(record + 24),
                      Read32(record + 42)};
    // Only an offset may live in a Zip64 field, as in the program's own
    // archives (whose entries stay below 4 GiB).
    if (entry.compressed_size == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
        Read16(record + 34) == 0xFFFF) {
      return std::nullopt;
    }
    if (entry.offset == 0xFFFFFFFF) {
      std::size_t field = 0;
      while (field < extra_size && Read16(extra + field) != kZip64ExtraId) {
        field += 4 + Read16(extra + field + 2);
      }
      if (field == extra_size || Read16(extra + field + 2) < 8) return std::nullopt;
      entry.offset = Read64(extra + field + 4);
    }
    const auto wanted = std::find(names.begin(), names.end(), name);
    if (wanted != names.end() && (!best || wanted < names.begin() + best->wanted)) {
      entry.wanted = static_cast<std::size_t>(wanted - names.begin());
      best = entry;
    }
  }
  if (!records.AllRead()) return std::nullopt;
  return best;
}

std::optional<std::string> ReadEntryText(ReadableFile& file, const EntryRecord& entry,
                                         std::string_view name, std::uint64_t directory_offset) {
  if ((entry.flags & kFlagEncrypted) || entry.size > kMaxEntryTextSize ||
      entry.compressed_size > kMaxEntryTextSize) {
    return std::nullopt;
  }
  if (entry.method != 0 && entry.method != 8) return std::nullopt;
  if (entry.method == 0 && entry.compressed_size != entry.size) return std::nullopt;

  unsigned char header[kLocalHeaderSize];
  if (entry.offset > directory_offset ||
      !ReadExactly(file, entry.offset, header, sizeof header) ||
      Read32(header) != kLocalHeaderSignature || (Read16(header + 6) & kFlagEncrypted) ||
      Read16(header + 26) != name.size()) {
    return std::nullopt;
  }
  const std::size_t local_extra_size = Read16(header + 28);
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
    if (result != LIBDEFLATE_SUCCESS || consumed != data.size() || produced != text.size()) {
      return std::nullopt;
    }
  }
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
  if (!std::filesystem::is_regular_file(archive_path, error)) return std::nullopt;
  auto file = file_system.OpenForReading(archive_path);
  if (!file.ok()) return std::nullopt;
  auto file_size = (*file)->Size();
  if (!file_size.ok()) return std::nullopt;

  const auto place = FindDirectory(**file, *file_size);
  if (!place) return std::nullopt;
  DirectoryRecords records(**file, *place);
  const auto entry = FindRecord(records, place->entries, names);
  if (!entry) return std::nullopt;

  const std::string_view name = names[entry->wanted];
  auto text = ReadEntryText(**file, *entry, name, place->offset);
  if (!text) return std::nullopt;
  return QuickEntryText{std::string(name), std::move(*text)};
}

}  // namespace tidewell
