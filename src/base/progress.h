// How long work tells its watchers how far it got: entries and bytes done of
// the totals known before the work starts.
//
// A backup, a restore and an archive check each count through one
// ProgressMeter; the command line draws a bar from the reports, the window
// moves its progress fill. A meter without a listener only counts, so work
// that nobody watches pays next to nothing. Work spread over several threads
// counts on one meter: its listener hears one report at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace tidewell {

struct ProgressCounts {
  std::uint64_t entries_done = 0;
  std::uint64_t entries_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
};

// Called on a working thread, one report at a time, often (once per entry
// and per block of data): a listener that draws keeps its own pace.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void OnProgress(const ProgressCounts& counts) = 0;
};

class ProgressMeter {
 public:
  explicit ProgressMeter(ProgressListener* listener = nullptr) : listener_(listener) {}

  bool watched() const { return listener_ != nullptr; }
  ProgressCounts counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }

  // Adds to the totals, and reports them.
  void Expect(std::uint64_t entries, std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    counts_.entries_total += entries;
    counts_.bytes_total += bytes;
    Report();
  }
  void AddBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    counts_.bytes_done += bytes;
    Report();
  }
  void AddEntry() {
    std::lock_guard lock(mutex_);
    ++counts_.entries_done;
    Report();
  }

 private:
  void Report() {
    if (listener_ != nullptr) listener_->OnProgress(counts_);
  }

  ProgressListener* listener_;
  mutable std::mutex mutex_;
  ProgressCounts counts_;
};

// Passes reports on to `target` at a pace a screen can follow: the first one,
// then at most one per `interval`, and always the one that completes the
// totals. For listeners that cost more than counting (a message to the
// window's page).
class PacedProgress : public ProgressListener {
 public:
  PacedProgress(ProgressListener& target, std::chrono::milliseconds interval)
      : target_(target), interval_(interval) {}

  void OnProgress(const ProgressCounts& counts) override {
    const auto now = std::chrono::steady_clock::now();
    const bool complete =
        counts.entries_done == counts.entries_total && counts.bytes_done == counts.bytes_total;
    if (sent_ && !complete && now - last_ < interval_) return;
    sent_ = true;
    last_ = now;
    target_.OnProgress(counts);
  }

 private:
  ProgressListener& target_;
  std::chrono::milliseconds interval_;
  std::chrono::steady_clock::time_point last_;
  bool sent_ = false;
};

}  // namespace tidewell
