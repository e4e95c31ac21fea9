#include "restore/central_directory.h"

#include <algorithm>

#include "base/little_endian.h"
#include "base/zip_format.h"

namespace tidewell {
namespace {

using namespace zip_format;

// The last `size` bytes of the file (fewer in a smaller file), where the end
// records are.
struct Tail {
  std::uint64_t offset = 0;
  std::vector<unsigned char> bytes;
};

std::optional<Tail> ReadTail(ReadableFile& file, std::uint64_t file_size, std::uint64_t size) {
  Tail tail;
  const std::uint64_t tail_size = std::min(file_size, size);
  if (tail_size < kEndSize) return std::nullopt;
  tail.offset = file_size - tail_size;
  tail.bytes.resize(static_cast<std::size_t>(tail_size));
  if (!ReadExactly(file, tail.offset, tail.bytes.data(), tail.bytes.size())) return std::nullopt;
  return tail;
}

// The fields of the end record at `record`.
CentralDirectoryPlace EndRecordPlace(const unsigned char* record) {
  return {Little32(record + 16), Little32(record + 12), Little16(record + 10)};
}

// The fields of a Zip64 end record.
CentralDirectoryPlace Zip64EndRecordPlace(const unsigned char* record) {
  return {Little64(record + 48), Little64(record + 40), Little64(record + 32)};
}

bool NeedsZip64(const CentralDirectoryPlace& place) {
  return place.entries == 0xFFFF || place.size == 0xFFFFFFFF || place.offset == 0xFFFFFFFF;
}

}  // namespace

bool ReadExactly(ReadableFile& file, std::uint64_t offset, void* buffer, std::size_t size) {
  auto count = file.ReadAt(offset, buffer, size);
  return count.ok() && *count == size;
}

std::optional<CentralDirectoryPlace> FindCentralDirectory(ReadableFile& file,
                                                          std::uint64_t file_size) {
  const auto tail = ReadTail(file, file_size, 65535 + kEndSize);
  if (!tail) return std::nullopt;
  const std::vector<unsigned char>& bytes = tail->bytes;
  std::optional<std::size_t> end;
  for (std::size_t at = bytes.size() - kEndSize + 1; at-- > 0;) {
    if (Little32(&bytes[at]) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  CentralDirectoryPlace place = EndRecordPlace(&bytes[*end]);
  if (NeedsZip64(place)) {
    // A locator just before the end record points at the real one.
    if (*end < kZip64LocatorSize) return std::nullopt;
    const unsigned char* locator = &bytes[*end - kZip64LocatorSize];
    if (Little32(locator) != kZip64LocatorSignature) return std::nullopt;
    unsigned char record[kZip64EndSize];
    if (!ReadExactly(file, Little64(locator + 8), record, sizeof record) ||
        Little32(record) != kZip64EndSignature) {
      return std::nullopt;
    }
    place = Zip64EndRecordPlace(record);
  }
  if (place.offset > file_size || place.size > file_size - place.offset) return std::nullopt;
  return place;
}

std::optional<CentralDirectoryPlace> FindPlainCentralDirectory(ReadableFile& file,
                                                               std::uint64_t file_size) {
  // libzip looks for end records in this many bytes at the end of the file;
  // a second one there could make it choose another directory.
  const auto tail = ReadTail(file, file_size, 65535 + kEndSize + kZip64LocatorSize);
  if (!tail) return std::nullopt;
  const std::vector<unsigned char>& bytes = tail->bytes;

  // Exactly one end record, followed by exactly its comment.
  std::optional<std::size_t> end;
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (bytes[at] == 'P' && Little32(&bytes[at]) == kEndSignature) {
      if (end) return std::nullopt;
      end = at;
    }
  }
  if (!end || bytes.size() - *end < kEndSize) return std::nullopt;
  const unsigned char* record = &bytes[*end];
  if (*end + kEndSize + Little16(record + 20) != bytes.size()) return std::nullopt;
  if (Little16(record + 4) != 0 || Little16(record + 6) != 0) return std::nullopt;  // one disk
  if (Little16(record + 8) != Little16(record + 10)) return std::nullopt;
  const std::uint64_t end_offset = tail->offset + *end;

  CentralDirectoryPlace place = EndRecordPlace(record);
  std::uint64_t directory_end = end_offset;
  const bool has_locator = *end >= kZip64LocatorSize &&
                           Little32(&bytes[*end - kZip64LocatorSize]) == kZip64LocatorSignature;
  if (has_locator) {
    // The Zip64 end record must sit right before its locator, and every
    // field of the end record must agree with it or defer to it.
    const unsigned char* locator = &bytes[*end - kZip64LocatorSize];
    const std::uint64_t zip64_offset = Little64(locator + 8);
    if (Little32(locator + 4) != 0 || Little32(locator + 16) != 1 ||
        zip64_offset + kZip64EndSize != end_offset - kZip64LocatorSize) {
      return std::nullopt;
    }
    unsigned char zip64[kZip64EndSize];
    if (!ReadExactly(file, zip64_offset, zip64, sizeof zip64) ||
        Little32(zip64) != kZip64EndSignature ||
        Little64(zip64 + 4) != kZip64EndSize - kZip64EndSizeFieldExcludes ||
        Little32(zip64 + 16) != 0 || Little32(zip64 + 20) != 0 ||
        Little64(zip64 + 24) != Little64(zip64 + 32)) {
      return std::nullopt;
    }
    const CentralDirectoryPlace zip64_place = Zip64EndRecordPlace(zip64);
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
  } else if (NeedsZip64(place)) {
    return std::nullopt;
  }
  if (place.offset > directory_end || place.size != directory_end - place.offset) {
    return std::nullopt;
  }
  return place;
}

CentralDirectoryWalker::CentralDirectoryWalker(ReadableFile& file,
                                               const CentralDirectoryPlace& place)
    : file_(file), next_offset_(place.offset), left_to_read_(place.size) {}

std::optional<CentralRecord> CentralDirectoryWalker::Next() {
  if (!Fill(kCentralHeaderSize)) return std::nullopt;
  const unsigned char* record = window_.data() + position_;
  if (Little32(record) != kCentralHeaderSignature) return std::nullopt;
  const std::size_t name_size = Little16(record + 28);
  const std::size_t extra_size = Little16(record + 30);
  const std::size_t size = kCentralHeaderSize + name_size + extra_size + Little16(record + 32);
  if (!Fill(size)) return std::nullopt;
  record = window_.data() + position_;
  const auto* name = reinterpret_cast<const char*>(record + kCentralHeaderSize);
  CentralRecord read{next_offset_ - (window_.size() - position_),
                     Little16(record + 8),
                     Little16(record + 10),
                     Little32(record + 16),
                     Little32(record + 20),
                     Little32(record + 24),
                     Little16(record + 34),
                     Little32(record + 42),
                     std::string_view(name, name_size),
                     std::string_view(name + name_size, extra_size)};
  position_ += size;
  return read;
}

// The directory is read this much at a time; a larger record (a name and
// extra fields reach 192 KiB) is read whole. Each page of the window costs a
// fresh process a page fault, more than reading the same bytes in steps.
bool CentralDirectoryWalker::Refill(std::size_t size) {
  constexpr std::size_t kReadStep = 64 * 1024;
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

}  // namespace tidewell
