#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/tree_scan.h"

namespace tidewell {
namespace {

// Folders still to be summed, shared by the threads of SumFileSizes. The sum
// is done when no folder is queued and no thread is busy with one.
class FolderQueue {
 public:
  explicit FolderQueue(std::string root) { folders_.push_back(std::move(root)); }

  void Push(std::string folder) {
    {
      std::lock_guard lock(mutex_);
      folders_.push_back(std::move(folder));
    }
    ready_.notify_one();
  }

  // Takes the next folder, waiting while others may still add some; false
  // when the whole tree is done.
  bool Pop(std::string& folder) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !folders_.empty() || busy_ == 0; });
    if (folders_.empty()) return false;
    folder = std::move(folders_.back());
    folders_.pop_back();
    ++busy_;
    return true;
  }

  void Done() {
    std::lock_guard lock(mutex_);
    if (--busy_ == 0 && folders_.empty()) ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::string> folders_;
  int busy_ = 0;
};

std::uint64_t SumFolder(const std::string& folder, bool (*excluded)(std::string_view),
                        FolderQueue& queue) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return 0;
  }
  std::uint64_t bytes = 0;
  while (const dirent* item = ::readdir(listing)) {
    const std::string_view name = item->d_name;
    if (name == "." || name == ".." || excluded(name)) continue;
    unsigned char type = item->d_type;
    if (type == DT_REG || type == DT_UNKNOWN) {
      struct stat info;
      if (::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(info.st_mode)) bytes += static_cast<std::uint64_t>(info.st_size);
      type = S_ISDIR(info.st_mode) ? DT_DIR : DT_UNKNOWN;
    }
    if (type == DT_DIR) queue.Push(folder + "/" + item->d_name);
  }
  ::closedir(listing);
  return bytes;
}

}  // namespace

std::uint64_t SumFileSizes(const std::filesystem::path& root,
                           bool (*excluded)(std::string_view name)) {
  // The root itself may be a link; everything below it is opened without
  // following links.
  std::error_code error;
  const auto resolved = std::filesystem::canonical(root, error);
  if (error || !std::filesystem::is_directory(resolved, error)) return 0;

  FolderQueue queue(resolved.string());
  const unsigned thread_count = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::uint64_t> totals(thread_count, 0);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      std::string folder;
      while (queue.Pop(folder)) {
        totals[t] += SumFolder(folder, excluded, queue);
        queue.Done();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::uint64_t total = 0;
  for (const std::uint64_t part : totals) total += part;
  return total;
}

}  // namespace tidewell
