#include "platform/temporary_file.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::FolderNames;
using testing::MakeTree;
using testing::ScopedTempDir;

TEST(TemporaryFile, NewNamesAreRecognised) {
  const std::string name = NewTemporaryFileName();
  EXPECT_TRUE(IsTemporaryFileName(name)) << name;
  EXPECT_NE(NewTemporaryFileName(), name);
}

TEST(TemporaryFile, NamesAreRecognisedExactly) {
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
    EXPECT_EQ(IsTemporaryFileName(c.name), c.ours);
  }
}

// A killed backup leaves its temporary file unlocked; a running one holds
// the lock, and one just created may not hold it yet. Only the first kind is
// removed, and nothing that is not ours.
TEST(TemporaryFile, CleanUpRemovesOnlyTheFilesNoRunningProcessHolds) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{".qvl-0000000000000001.tmp", "left by a killed backup"},
                        {".qvl-0000000000000002.tmp", "a running backup's"},
                        {".qvl-0123456789ABCDEF.tmp", "not our name"},
                        {"notes.tmp", "the user's"},
                        {"b.qvl", "an archive"},
                        {"sub/.qvl-0000000000000003.tmp", "another folder"},
                        {".qvl-0000000000000004.tmp/", ""}});
  const auto an_hour_ago = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // Files only: their age is what counts, and Windows sets no folder's time
  // through the C runtime.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (entry.is_regular_file()) std::filesystem::last_write_time(entry.path(), an_hour_ago);
  }
  MakeTree(dir.path(), {{".qvl-0000000000000005.tmp", "just created"}});
  auto running = RealFileSystem().Lock(dir / ".qvl-0000000000000002.tmp");
  ASSERT_TRUE(running.ok() && *running != nullptr);

  RemoveStaleTemporaryFiles(RealFileSystem(), dir.path());
  EXPECT_EQ(FolderNames(dir.path()),
            (std::vector<std::string>{".qvl-0000000000000002.tmp", ".qvl-0000000000000004.tmp",
                                      ".qvl-0000000000000005.tmp", ".qvl-0123456789ABCDEF.tmp",
                                      "b.qvl", "notes.tmp", "sub"}));

  // Once its backup has ended, it is stale like any other.
  running->reset();
  RemoveStaleTemporaryFiles(RealFileSystem(), dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir / ".qvl-0000000000000002.tmp"));
}

}  // namespace
}  // namespace tidewell
