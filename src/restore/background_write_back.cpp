#include "restore/background_write_back.h"

#include <algorithm>
#include <utility>

namespace tidewell {
namespace {

// Between two rounds: short enough that the disk rarely idles while files
// are extracted, long enough that the rounds cost next to nothing.
constexpr std::chrono::milliseconds kPause{25};

// A folder being refilled comes and goes (set aside, created anew); its
// parent stays throughout. Each parent once.
std::vector<std::filesystem::path> Parents(std::vector<std::filesystem::path> folders) {
  std::vector<std::filesystem::path> parents;
  for (const auto& folder : folders) {
    if (std::find(parents.begin(), parents.end(), folder.parent_path()) == parents.end()) {
      parents.push_back(folder.parent_path());
    }
  }
  return parents;
}

}  // namespace

BackgroundWriteBack::BackgroundWriteBack(FileSystem& file_system,
                                         std::vector<std::filesystem::path> folders)
    : file_system_(file_system), folders_(Parents(std::move(folders))), thread_([this] { Run(); }) {}

BackgroundWriteBack::~BackgroundWriteBack() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_one();
  thread_.join();
}

void BackgroundWriteBack::Run() {
  std::unique_lock lock(mutex_);
  do {
    lock.unlock();
    for (const auto& folder : folders_) file_system_.WriteBackFileSystemOf(folder);
    lock.lock();
  } while (!stop_requested_.wait_for(lock, kPause, [&] { return stopping_; }));
}

}  // namespace tidewell
