// Keeps the disk writing while a restore refills its folders.
//
// The restore makes its new files durable with one sync of each file system
// before the commit point. Left to that moment, tens of thousands of small
// files and every large one not yet on the disk are written while nothing
// else happens. This helper asks for write-back over and over on a second
// thread from the first change on, so the disk works while the next files
// are extracted and the sync before the commit point finds little left.
// It is only a hint: it answers nothing, and durability still rests on that
// sync alone.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace tidewell {

class BackgroundWriteBack {
 public:
  // Starts at once on the file systems holding `folders`.
  BackgroundWriteBack(FileSystem& file_system, std::vector<std::filesystem::path> folders);
  // Stops, waiting for a write-back under way.
  ~BackgroundWriteBack();
  BackgroundWriteBack(const BackgroundWriteBack&) = delete;
  BackgroundWriteBack& operator=(const BackgroundWriteBack&) = delete;

 private:
  void Run();

  FileSystem& file_system_;
  const std::vector<std::filesystem::path> folders_;
  std::mutex mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tidewell
