/*
 * Checks the temporary tree helpers against the real file system: what is written reads back as
 * the same sorted list, and the folder is gone after its scope.
 */
#include <gtest/gtest.h>

#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell::testing {
namespace {

TEST(TempTree, MakeTreeWritesFilesAndFoldersThatSnapshotReadsBack) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kSymbolicLinks);
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"a/b/c.txt", "x"}, {"empty/", ""}, {"top.rb", ""}});
  std::filesystem::create_symlink("top.rb", dir / "link");

  // In byte order, with the parents "a/" and "a/b/" that MakeTree created unasked; the link shows
  // its stored target, not the file's content.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a/", ""}, {"a/b/", ""}, {"a/b/c.txt", "x"}, {"empty/", ""}, {"link", "->top.rb"},
      {"top.rb", ""}};
  EXPECT_EQ(SnapshotTree(dir.path()), expected);
}

TEST(TempTree, ScopedTempDirRemovesItsFolder) {
  std::filesystem::path kept;
  {
    ScopedTempDir dir;
    kept = dir.path();
    MakeTree(kept, {{"f", "1"}});
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace tidewell::testing
