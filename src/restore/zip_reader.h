// Reading ZIP archives: backups, legacy archives and extension packages.
//
// Built on libzip, which reads the central directory, hands out the stored
// name bytes unchanged and checks each entry's CRC-32. Entries compressed
// with LZMA (method 14), XZ (95) or Zstandard (93) come out of libzip as raw
// data and are decoded here, with the CRC-32 and the size checked here too.
// Encrypted entries and other methods cannot be read and say so.
//
// Everything is streamed: an entry's data passes through the caller's buffer
// and is never held whole, except by ReadEntryText, which is for the small
// JSON documents and refuses entries larger than kMaxEntryTextSize.
//
// A name flagged as UTF-8 that is not UTF-8 does not make the whole archive
// unreadable: such names are read as if unflagged (see EntryName).
//
// The archive file is read through FileSystem, so tests can make it
// unreadable. A ZipArchive and its entry readers belong to one thread;
// OpenAgain gives another thread a handle of its own on the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

inline constexpr std::size_t kMaxEntryTextSize = 64 * 1024 * 1024;

// The decompressed data of one entry, front to back.
class ZipEntryReader {
 public:
  virtual ~ZipEntryReader() = default;
  // Fills up to `size` bytes; answers 0 at the end, and only after the data
  // has been checked against the entry's CRC-32 and size. A failure says
  // what went wrong ("CRC error", kDamaged; a failed read of the archive
  // file, kIo); the caller names the entry.
  virtual Result<std::size_t> Read(void* buffer, std::size_t size) = 0;
};

class ZipArchive {
 public:
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Fails with the system's text and its kind (kNotFound for a missing
  // file, never kDamaged) when the file cannot be opened, and with kDamaged
  // and the ZIP reader's text (or the system's, for a read that failed on the
  // way) when it is not a readable ZIP archive. Callers word the two apart.
  static Result<std::unique_ptr<ZipArchive>> Open(FileSystem& file_system,
                                                  const std::filesystem::path& path);

  std::uint64_t EntryCount() const;

  // The entry stored under exactly these name bytes (case-sensitive, no
  // folder matching), or nothing.
  std::optional<std::uint64_t> FindEntry(std::string_view name) const;

  // The name bytes as stored, whatever the language-encoding flag says.
  std::string StoredName(std::uint64_t index) const;

  // Whether the stored name bytes hold `text` (ASCII without blanks): a
  // quick test that passes over most entries of other trees without a copy.
  bool StoredNameContains(std::uint64_t index, std::string_view text) const;

  // The name as text: as stored when that is valid UTF-8 (whatever the
  // language-encoding flag says), otherwise read as GBK, which is what
  // Chinese Windows writes without the flag. Messages name entries by it and
  // the entry path rule starts from it.
  std::string EntryName(std::uint64_t index) const;

  // The size of the entry's data as the central directory states it (what
  // reading it checks against); 0 when it cannot be had.
  std::uint64_t EntrySize(std::uint64_t index) const;

  // Opens an entry for reading. Fails for an encrypted entry, an unsupported
  // method or a damaged local header, saying so without the entry's name.
  Result<std::unique_ptr<ZipEntryReader>> OpenEntry(std::uint64_t index);

  // Opens and reads a whole entry as UTF-8 text (for the JSON documents). A
  // failure names the entry ("manifest.json: CRC error").
  Result<std::string> ReadEntryText(std::uint64_t index);

  // A second handle on the archive file this one has open (not its path,
  // which may name another file by now): the same bytes read again, so the
  // same entries, for another thread to read while this one is in use.
  // Fails with the ZIP reader's text, as kDamaged.
  Result<std::unique_ptr<ZipArchive>> OpenAgain() const;

 private:
  struct State;
  explicit ZipArchive(std::unique_ptr<State> state);
  // Has libzip read the directory through `state`'s source.
  static Result<std::unique_ptr<ZipArchive>> OpenState(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace tidewell
