#include "restore/restore_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string_view>
#include <thread>

#include "base/path_text.h"
#include "platform/environment_variables.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::ScopedTempDir;
using testing::SnapshotTree;

// Long enough for any machine; reached only when the fills do not meet.
constexpr auto kPatience = std::chrono::seconds(10);

// Fills that wait for one another: each holds until the other has started;
// then the second fails and the first waits to be told to stop. Run one
// after the other, in either order, they would never meet.
struct MeetingFills {
  std::mutex mutex;
  std::condition_variable changed;
  bool first_started = false;
  bool second_started = false;
  bool first_saw_stop = false;

  Status First(const std::filesystem::path& target, const std::stop_token& stop) {
    MakeTree(target, {{"half-written.rb", "new"}});
    std::unique_lock lock(mutex);
    first_started = true;
    changed.notify_all();
    if (!changed.wait_for(lock, kPatience, [&] { return second_started; })) {
      return Error{"the second fill never started while the first was running"};
    }
    // A stop is requested after the second fill failed; the wait below is
    // woken by polling, since a stop token does not notify this variable.
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!stop.stop_requested()) {
      if (std::chrono::steady_clock::now() > deadline) return Error{"never asked to stop"};
      changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    first_saw_stop = true;
    return Error{"stopped"};
  }

  Status Second(const std::filesystem::path& target) {
    MakeTree(target, {{"half-written.skp", "new"}});
    std::unique_lock lock(mutex);
    second_started = true;
    changed.notify_all();
    if (!changed.wait_for(lock, kPatience, [&] { return first_started; })) {
      return Error{"the first fill never started while the second was running"};
    }
    return Error{"disk full"};
  }
};

TEST(RestoreSession, FoldersFillTogetherAndTheFirstFailureStopsTheOthers) {
  ScopedTempDir dir;
  MakeTree(dir.path(),
           {{"Roaming/Plugins/old.rb", "old"}, {"Roaming/Templates/Old.skp", "old"}, {"Local/"}});
  const auto before = SnapshotTree(dir.path());

  MeetingFills fills;
  RestorePlan plan;
  plan.folders.push_back({dir / "Roaming/Plugins",
                          [&](const std::filesystem::path& target, std::stop_token stop) {
                            return fills.First(target, stop);
                          },
                          "", "cannot set Plugins aside: "});
  plan.folders.push_back(
      {dir / "Roaming/Templates",
       [&](const std::filesystem::path& target, std::stop_token) { return fills.Second(target); },
       "skp", "cannot set Templates aside: "});

  auto opened = RestoreSession::Open(RealFileSystem(), dir / "Local");
  ASSERT_TRUE(opened.ok()) << opened.message();
  std::unique_ptr<RestoreSession> session = std::move(*opened);
  const Status applied = session->Apply(plan);

  EXPECT_EQ(applied.message(), "disk full");  // not the stopped fill's answer
  EXPECT_TRUE(fills.first_saw_stop);
  session.reset();  // its lock file goes with it
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

// Memory running out while the second folder fills ends in a roll-back, not
// in the end of the program.
TEST(RestoreSession, AFillThatThrowsIsRolledBackLikeAnyFailure) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"Roaming/Plugins/old.rb", "old"}, {"Roaming/Templates/Old.skp", "old"}});
  const auto before = SnapshotTree(dir.path());
  RestorePlan plan;
  for (const char* folder : {"Plugins", "Templates"}) {
    plan.folders.push_back(
        {dir / "Roaming" / folder,
         [folder](const std::filesystem::path& target, std::stop_token) -> Status {
           MakeTree(target, {{"half-written", "new"}});
           if (std::string_view(folder) == "Templates") throw std::bad_alloc();
           return Status::Ok();
         },
         "", "cannot set aside: "});
  }
  auto opened = RestoreSession::Open(RealFileSystem(), dir / "Local");
  ASSERT_TRUE(opened.ok()) << opened.message();
  std::unique_ptr<RestoreSession> session = std::move(*opened);
  EXPECT_EQ(session->Apply(plan).message(), "内部错误: std::bad_alloc");
  session.reset();
  EXPECT_EQ(SnapshotTree(dir.path()), before);
}

constexpr char kHoldLockVariable[] = "TIDEWELL_TEST_HOLD_RESTORE_LOCK";

// Run by the test below in a process of its own: takes the restore lock of
// the folder the variable names, says so with a file "held" in it and keeps
// the lock until a file "release" appears there (two minutes at most).
TEST(RestoreLockHolder, HoldsTheLockUntilReleased) {
  const auto folder = GetEnvironmentVariable(kHoldLockVariable);
  if (!folder) GTEST_SKIP() << "run only by RestoreLock.AnotherProcessHoldingItStopsTheRestore";
  const std::filesystem::path local = PathFromUtf8(*folder);
  auto session = RestoreSession::Open(RealFileSystem(), local);
  ASSERT_TRUE(session.ok()) << session.message();
  MakeTree(local, {{"held", ""}});
  for (int i = 0; i < 1200 && !std::filesystem::exists(local / "release"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The lock is the system's own, so a restore in another program (a second
// window, the command line) is stopped too, and only while it runs.
TEST(RestoreLock, AnotherProcessHoldingItStopsTheRestore) {
  ScopedTempDir dir;
  const std::filesystem::path local = dir / "SketchUp 2024" / "SketchUp";
  std::filesystem::create_directories(local);
  const auto program = RunningProgramPath();
  ASSERT_TRUE(program.ok()) << program.message();
  Result<ProcessOutput> holder = Error{"not run"};
  std::thread holding;
  {
    testing::ScopedEnvironmentVariable variable(kHoldLockVariable, PathToUtf8(local));
    holding = std::thread([&] {
      holder = RealProcessRunner().Run(
          {PathToUtf8(*program), "--gtest_filter=RestoreLockHolder.HoldsTheLockUntilReleased"});
    });
    for (int i = 0; i < 1200 && !std::filesystem::exists(local / "held"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  const bool held = std::filesystem::exists(local / "held");
  auto refused = RestoreSession::Open(RealFileSystem(), local);
  MakeTree(local, {{"release", ""}});
  holding.join();
  ASSERT_TRUE(held) << (holder.ok() ? holder->standard_output : holder.message());
  ASSERT_TRUE(holder.ok()) << holder.message();
  EXPECT_EQ(holder->exit_code, 0) << holder->standard_output;
  EXPECT_EQ(refused.ok() ? "opened" : refused.message(),
            "另一个恢复正在写入这个 SketchUp 版本，请等它结束后再试。本次恢复没有做任何更改。");
  EXPECT_TRUE(RestoreSession::Open(RealFileSystem(), local).ok());
}

// Temporary files that a killed restore left go when the next one starts,
// even one made a moment ago; one that a running process holds (a backup
// written into this folder, say) stays, old or new.
TEST(RestoreSession, OpeningRemovesOnlyTemporaryFilesNobodyHolds) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"Local/.qvl-0000000000000001.tmp", "left by a killed restore"},
                        {"Local/.qvl-0000000000000002.tmp", "a running backup's"},
                        {"Local/.qvl-0000000000000003.tmp", "a backup's, just made"},
                        {"Local/.qvl-0000000000000004.tmp", "a restore killed just now"}});
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* name : {".qvl-0000000000000001.tmp", ".qvl-0000000000000002.tmp"}) {
    std::filesystem::last_write_time(dir / "Local" / name, an_hour_ago);
  }
  auto old_backup = RealFileSystem().Lock(dir / "Local/.qvl-0000000000000002.tmp");
  auto new_backup = RealFileSystem().Lock(dir / "Local/.qvl-0000000000000003.tmp");
  ASSERT_TRUE(old_backup.ok() && *old_backup != nullptr);
  ASSERT_TRUE(new_backup.ok() && *new_backup != nullptr);

  auto opened = RestoreSession::Open(RealFileSystem(), dir / "Local");
  ASSERT_TRUE(opened.ok()) << opened.message();
  opened->reset();
  EXPECT_EQ(testing::FolderNames(dir / "Local"),
            (std::vector<std::string>{".qvl-0000000000000002.tmp", ".qvl-0000000000000003.tmp"}));
}

}  // namespace
}  // namespace tidewell
