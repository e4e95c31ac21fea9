// File operations that can fail in ways a test must be able to provoke.
//
// Tests run as root, where permissions stop nothing, so "disk full", "file
// locked" or "rename refused" are produced by handing the code under test a
// fake FileSystem (tests/support/faulty_file_system.h). Everything that writes,
// moves or deletes goes through this interface; read-only queries (exists,
// listing a folder) use std::filesystem directly.
//
// Failures carry the system error text ("<reason> (os error N)") and nothing
// else, so callers can put their own prefix in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tidewell {

// Bytes read front to back: an open file, or data from elsewhere that is
// written like one (a ZIP entry's source).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; answers 0 at the end.
  virtual Result<std::size_t> Read(void* buffer, std::size_t size) = 0;
};

class ReadableFile : public ByteSource {
 public:
  // Reads up to `size` bytes at `offset` without moving the position Read
  // uses; answers 0 at or past the end. For readers that seek (ZIP archives).
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t size) = 0;
  // The file's size in bytes now.
  virtual Result<std::uint64_t> Size() = 0;
};

class WritableFile {
 public:
  virtual ~WritableFile() = default;
  // Appends at the current end of what was written.
  virtual Status Write(const void* data, std::size_t size) = 0;
  // Overwrites bytes already written, without moving the append position.
  virtual Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  // Forces the content to the disk before, for example, a rename publishes it.
  virtual Status Sync() = 0;
  // Closes the file and reports a late write error. A file destroyed without
  // Close() is closed quietly.
  virtual Status Close() = 0;
};

// Why a path that names a FIFO, a device or a socket is not read or replaced.
inline constexpr char kNotRegularFileText[] = "不是普通文件";

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file (links followed). Never waits: a FIFO without a
  // writer or a device is refused at once with kNotRegularFileText, a folder
  // with the system's "Is a directory" text. The check is made on the opened
  // file, so a file swapped for something else after a walk listed it is
  // refused too.
  virtual Result<std::unique_ptr<ReadableFile>> OpenForReading(const std::filesystem::path& path) = 0;
  // Creates the file, or empties it when it exists. With `exclusive`, an
  // existing file is an error instead.
  virtual Result<std::unique_ptr<WritableFile>> CreateFile(const std::filesystem::path& path,
                                                           bool exclusive = false) = 0;
  // Renames a file or a folder; an existing file at `to` is replaced.
  virtual Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual Status CreateDirectories(const std::filesystem::path& path) = 0;
  // Removes one file; a missing file is not an error.
  virtual Status RemoveFile(const std::filesystem::path& path) = 0;
  // Removes a file or a whole folder tree; a missing path is not an error.
  virtual Status RemoveAll(const std::filesystem::path& path) = 0;
  // Copies one file's bytes, replacing `to` when it exists.
  virtual Status CopyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Built on the operations above, so a fake's faults apply to them too.
  Result<std::string> ReadWholeFile(const std::filesystem::path& path);
  Status WriteWholeFile(const std::filesystem::path& path, std::string_view content);
};

// The machine's real file system. Thread-safe.
FileSystem& RealFileSystem();

}  // namespace tidewell
