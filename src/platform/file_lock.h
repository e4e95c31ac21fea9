// An advisory lock that marks a file as in use by a running program of ours,
// so that a later run can tell a temporary file left by a killed run (free)
// from one another run is still writing (held). The lock goes with the
// process: a killed process holds nothing.
#pragma once

#include <filesystem>

namespace tidewell {

class FileLock {
 public:
  enum class Outcome {
    kTaken,          // this object holds the lock now
    kHeldElsewhere,  // another holder has it
    kUnavailable,    // not a regular file, gone, or the file system cannot lock
  };

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Takes the exclusive lock on the regular file at `path` (a link is not
  // followed) without waiting. Releases any lock held before.
  Outcome TryTake(const std::filesystem::path& path);

  // True while `path` still names the locked file: it was neither removed
  // nor replaced since the lock was taken.
  bool StillNames(const std::filesystem::path& path) const;

 private:
  void Release();
  int fd_ = -1;
};

}  // namespace tidewell
