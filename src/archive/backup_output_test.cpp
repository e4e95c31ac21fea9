#include "archive/backup_output.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/path_text.h"
#include "platform/system_error.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::FolderNames;
using testing::MakeTree;
using testing::ScopedTempDir;

TEST(BackupOutput, RefusesTargetsThatAreNoWritableRegularFile) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"old.qvl", "old"}, {"protected.qvl", "old"}, {"folder/", ""}});
  // On Windows the read-only attribute.
  std::filesystem::permissions(dir / "protected.qvl", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read);
  const std::string denied = SystemErrorText(std::make_error_code(std::errc::permission_denied));
  struct Case {
    std::filesystem::path output;
    std::string expected;  // "" when accepted
  };
  std::vector<Case> cases = {
      {dir / "new.qvl", ""},
      {dir / "old.qvl", ""},
      {dir / "protected.qvl", denied},
      {testing::DevicePath(), kNotRegularFileText},
      {dir / "folder", SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
  };
  if (testing::WhyLacking(testing::Ability::kSymbolicLinks).empty()) {
    std::filesystem::create_symlink(dir / "protected.qvl", dir / "link-to-protected.qvl");
    cases.push_back({dir / "link-to-protected.qvl", denied});
  }
  if (testing::MakeFifo(dir / "fifo.qvl")) cases.push_back({dir / "fifo.qvl", kNotRegularFileText});
  for (const Case& c : cases) {
    SCOPED_TRACE(PathToUtf8(c.output));
    auto target = ResolveOutputPath(PathToUtf8(c.output));
    EXPECT_EQ(target.ok() ? "" : target.message(), c.expected);
  }
}

TEST(BackupOutput, TemporaryNamesAreRecognisedExactly) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".qvl-0123456789abcdef.tmp", true},  {".qvl-0123456789ABCDEF.tmp", false},
      {".qvl-0123456789abcde.tmp", false},  {".qvl-0123456789abcdef0.tmp", false},
      {".qvl-0123456789abcdeg.tmp", false}, {"qvl-0123456789abcdef.tmp", false},
      {".qvl-0123456789abcdef.qvl", false}, {"backup.qvl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsTemporaryArchiveName(c.name), c.ours);
  }
}

// A killed backup leaves its temporary file unlocked; a running one holds
// the lock, and one just created may not hold it yet. Only the first kind is
// removed, and nothing that is not ours.
TEST(BackupOutput, RemovesOnlyTheTemporariesNoRunningBackupHolds) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{".qvl-0000000000000001.tmp", "left by a killed backup"},
                        {".qvl-0000000000000002.tmp", "a running backup's"},
                        {".qvl-0123456789ABCDEF.tmp", "not our name"},
                        {"notes.tmp", "the user's"},
                        {"b.qvl", "an archive"},
                        {"sub/.qvl-0000000000000003.tmp", "another folder"},
                        {".qvl-0000000000000004.tmp/", ""}});
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    std::filesystem::last_write_time(entry.path(), an_hour_ago);
  }
  MakeTree(dir.path(), {{".qvl-0000000000000005.tmp", "just created"}});
  auto running = RealFileSystem().Lock(dir / ".qvl-0000000000000002.tmp");
  ASSERT_TRUE(running.ok() && *running != nullptr);

  RemoveStaleTemporaries(RealFileSystem(), dir.path());
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{".qvl-0000000000000002.tmp", ".qvl-0000000000000004.tmp",
                                      ".qvl-0000000000000005.tmp", ".qvl-0123456789ABCDEF.tmp",
                                      "b.qvl", "notes.tmp", "sub"}));

  // Once its backup has ended, it is stale like any other.
  running->reset();
  RemoveStaleTemporaries(RealFileSystem(), dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / ".qvl-0000000000000002.tmp"));
}

}  // namespace
}  // namespace tidewell
