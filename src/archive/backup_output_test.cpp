#include "archive/backup_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::ScopedTempDir;

TEST(BackupOutput, RefusesTargetsThatAreNoWritableRegularFile) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"old.qvl", "old"}, {"protected.qvl", "old"}, {"folder/", ""}});
  std::filesystem::permissions(dir / "protected.qvl", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::group_read);
  std::filesystem::create_symlink(dir / "protected.qvl", dir / "link-to-protected.qvl");
  ASSERT_EQ(::mkfifo((dir / "fifo.qvl").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path output;
    std::string expected;  // "" when accepted
  } cases[] = {
      {dir / "new.qvl", ""},
      {dir / "old.qvl", ""},
      {dir / "protected.qvl", "Permission denied (os error 13)"},
      {dir / "link-to-protected.qvl", "Permission denied (os error 13)"},
      {dir / "fifo.qvl", kNotRegularFileText},
      {"/dev/null", kNotRegularFileText},
      {dir / "folder", "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.string());
    auto target = ResolveOutputPath(c.output.string());
    EXPECT_EQ(target.ok() ? "" : target.message(), c.expected);
  }
}

}  // namespace
}  // namespace tidewell
