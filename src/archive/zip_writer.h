// A small ZIP writer for the program's own archives.
//
// The archive's header fields are part of its format, so they are fixed here
// rather than left to a general library: every entry uses one method (Stored,
// or Deflate at level 2) and one MS-DOS time, Unix mode 0100644 as external
// attributes, "version made by" Unix / 4.5, flag bit 11 only on names with a
// non-ASCII character, no encryption, no data descriptors, no per-entry Zip64
// sizes (an entry of 4 GiB or more is refused), an empty archive comment and a
// normal central directory. Zip64 end records, and the Zip64 offset field of
// an entry that starts beyond 4 GiB, appear only when the archive as a whole
// needs them.
//
// Data is streamed through bounded buffers: memory does not grow with the size
// of an entry. Each local header is written before its data and completed
// afterwards (in the buffer while it is still there, otherwise with WriteAt).
// With Deflate, data is packed into jobs of up to 1 MiB (the whole of several
// small entries, or one piece of a large one) that worker threads compress in
// parallel with libdeflate, each piece on its own; a piece that does not end
// its entry is left open on a byte boundary (deflate_pieces.h), so the pieces
// join into one ordinary Deflate stream per entry. The output does not depend
// on the number of threads.
//
// One ZipWriter is used from one thread. After the first failure every later
// call answers that failure again. Destroying a writer without Finish() leaves
// an incomplete file behind; the caller is expected to discard it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

// An MS-DOS date and time as stored in ZIP headers (two-second resolution).
struct DosDateTime {
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | second / 2
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  bool operator==(const DosDateTime&) const = default;
};

// The UTC calendar time of `when`; 1980-01-01 00:00:00 when that falls outside
// the years 1980 to 2107, which the format cannot hold.
DosDateTime DosDateTimeFromUtc(std::chrono::system_clock::time_point when);

enum class ZipMethod : std::uint16_t { kStored = 0, kDeflate = 8 };

// The settings every entry of one archive shares.
struct ZipEntryOptions {
  ZipMethod method = ZipMethod::kStored;
  DosDateTime modified;
};

// The refusal of an entry (or its compressed form) of 4 GiB or more.
inline constexpr std::string_view kLargeFileError = "Large file option has not been set";

class ZipWriter {
 public:
  // Writes to `file` (which must outlive the writer) from its start.
  ZipWriter(WritableFile& file, const ZipEntryOptions& options);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // Adds one entry holding `content`.
  Status AddEntry(std::string_view name, std::string_view content);

  // Adds one entry holding everything `source` yields until its end. A read
  // failure is answered with the source's own error text; a failure to write
  // the archive with "i/o error: " followed by the system's error text. The
  // source is no longer used when this returns.
  Status AddEntry(std::string_view name, ByteSource& source);

  // Completes the last entry and writes the central directory. Does not sync
  // or close the file.
  Status Finish();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tidewell
