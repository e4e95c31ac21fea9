// The ZIP central directory read directly from the archive file: where it
// is (from the end records) and its records front to back.
//
// Two readers need the raw records: ZipArchive, for what libzip cannot hand
// out (the true bytes of names with a NUL, names misflagged as UTF-8), and
// the quick manifest read, which skips libzip altogether. Both walk through
// here. Where the directory is can be found two ways: as libzip finds it (the
// last end record), or only when the end records leave no room for doubt.
//
// The directory is read a window at a time and nothing is kept, so walking
// it costs memory that does not grow with the number of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tidewell {

// Whether all `size` bytes at `offset` could be read (an archive's records
// are either there whole or the archive is damaged).
bool ReadExactly(ReadableFile& file, std::uint64_t offset, void* buffer, std::size_t size);

struct CentralDirectoryPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
};

// The directory as libzip finds it: the last end record within the last
// 64 KiB + 22 bytes of the file, or the Zip64 end record that a locator just
// before it points at. Nothing when there is none or the directory it names
// does not lie inside the file.
std::optional<CentralDirectoryPlace> FindCentralDirectory(ReadableFile& file,
                                                          std::uint64_t file_size);

// The directory only when nothing leaves doubt where it is: exactly one end
// record, followed by exactly its comment, one disk, a Zip64 end record (if
// any) right before its locator and agreeing with the end record, and a
// directory that fills exactly the space before them.
std::optional<CentralDirectoryPlace> FindPlainCentralDirectory(ReadableFile& file,
                                                               std::uint64_t file_size);

// One central directory record as stored. The views point into the walker's
// window and hold until its next call.
struct CentralRecord {
  std::uint64_t record_offset = 0;  // where the record starts in the file
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressed_size = 0;  // 0xFFFFFFFF: in the Zip64 extra field
  std::uint32_t size = 0;             // likewise
  std::uint16_t first_disk = 0;       // likewise at 0xFFFF
  std::uint32_t local_offset = 0;     // likewise
  std::string_view name;              // the stored bytes
  std::string_view extra;             // the extra fields, unparsed
};

// The records of one central directory, front to back.
class CentralDirectoryWalker {
 public:
  CentralDirectoryWalker(ReadableFile& file, const CentralDirectoryPlace& place);

  // The next whole record; nothing at the end of the directory's bytes, or
  // when the next record is malformed (wrong signature, longer than what is
  // left) or cannot be read.
  std::optional<CentralRecord> Next();

  // Whether every byte of the directory has been handed out.
  bool AllRead() const { return left_to_read_ == 0 && position_ == window_.size(); }

 private:
  // Whether `size` bytes from position_ on are in the window, reading more
  // when they are not (most calls find them there: kept inline).
  bool Fill(std::size_t size) { return window_.size() - position_ >= size || Refill(size); }
  bool Refill(std::size_t size);

  ReadableFile& file_;
  std::uint64_t next_offset_;
  std::uint64_t left_to_read_;
  std::vector<unsigned char> window_;
  std::size_t position_ = 0;
};

}  // namespace tidewell
