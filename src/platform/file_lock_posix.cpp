/*
 * Holds a flock on an open descriptor, so fd_ is the whole state: -1 means no lock, and otherwise
 * closing the descriptor gives the lock up. TryTake stores the descriptor only once the lock is
 * taken, and StillNames compares it with what the path names now.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/file_lock.h"

namespace tidewell {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileLock::Outcome FileLock::TryTake(const std::filesystem::path& path) {
  Release();
  // O_NONBLOCK keeps a FIFO at the path from stalling the open before the regular-file check can
  // turn it down.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return Outcome::kUnavailable;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Outcome::kUnavailable;
  }
  // flock locks belong to the open file, so two FileLocks in one process
  // exclude each other as two processes do.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // errno is read here because close may change it.
    const Outcome outcome = errno == EWOULDBLOCK ? Outcome::kHeldElsewhere : Outcome::kUnavailable;
    ::close(fd);
    return outcome;
  }
  fd_ = fd;
  return Outcome::kTaken;
}

bool FileLock::StillNames(const std::filesystem::path& path) const {
  struct stat locked;
  struct stat named;
  return fd_ >= 0 && ::fstat(fd_, &locked) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
}

}  // namespace tidewell
