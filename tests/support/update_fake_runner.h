// A ProcessRunner that starts nothing: it records every command line and
// answers as the test says (by default: started, exit code 0).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"
#include "update/self_check.h"

namespace tidewell::testing {

// Where a curl command line writes what it downloads: the argument after
// "-o" (never a position, which changes with the options before it). An
// empty path, and a test failure, when there is none.
inline std::filesystem::path DownloadTarget(const std::vector<std::string>& argv) {
  const auto option = std::find(argv.begin(), argv.end(), "-o");
  if (option == argv.end() || option + 1 == argv.end()) {
    ADD_FAILURE() << "the command line names no file after -o";
    return {};
  }
  return option[1];
}

// Whether `argv` runs a program's self-check.
inline bool IsSelfCheck(const std::vector<std::string>& argv) {
  return argv.size() == 2 && argv[1] == kSelfCheckOption;
}

// What a program of version 0.5.8 answers when its self-check passed.
inline ProcessOutput PassedSelfCheck() { return ProcessOutput{0, SelfCheckAnswer("0.5.8")}; }

class FakeProcessRunner final : public ProcessRunner {
 public:
  using RunHandler = std::function<Result<ProcessOutput>(const std::vector<std::string>& argv)>;

  // Decides what Run answers (and may write the files a real program would).
  void OnRun(RunHandler handler) { on_run_ = std::move(handler); }
  // Makes StartDetached fail with `error_text`.
  void FailDetachedStarts(std::string error_text) { detached_error_ = std::move(error_text); }

  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    {
      std::lock_guard lock(mutex_);
      runs_.push_back(argv);
    }
    if (on_run_) return on_run_(argv);
    return ProcessOutput{};
  }

  // Recorded with its limit, then answered as Run.
  Result<ProcessOutput> RunWithin(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit) override {
    {
      std::lock_guard lock(mutex_);
      limits_.push_back(limit);
    }
    return Run(argv);
  }

  Status StartDetached(const std::vector<std::string>& argv) override {
    std::lock_guard lock(mutex_);
    detached_.push_back(argv);
    if (!detached_error_.empty()) return Error{detached_error_};
    return Status::Ok();
  }

  std::vector<std::vector<std::string>> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }
  // The limits of the RunWithin calls, in order.
  std::vector<std::chrono::milliseconds> limits() const {
    std::lock_guard lock(mutex_);
    return limits_;
  }
  std::vector<std::vector<std::string>> detached() const {
    std::lock_guard lock(mutex_);
    return detached_;
  }

 private:
  mutable std::mutex mutex_;
  RunHandler on_run_;
  std::string detached_error_;
  std::vector<std::vector<std::string>> runs_;
  std::vector<std::vector<std::string>> detached_;
  std::vector<std::chrono::milliseconds> limits_;
};

}  // namespace tidewell::testing
