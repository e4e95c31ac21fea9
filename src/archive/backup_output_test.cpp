/*
 * Runs ResolveOutputPath on real entries in a temporary folder and compares its error text with
 * the expected one. Cases that need symbolic links or a FIFO join the table only where the system
 * can create them, so the number of cases varies by machine.
 */
#include "archive/backup_output.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/path_text.h"
#include "platform/system_error.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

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
  // new.qvl is never created, which covers the missing file that is accepted.
  std::vector<Case> cases = {
      {dir / "new.qvl", ""},
      {dir / "old.qvl", ""},
      {dir / "protected.qvl", denied},
      {testing::DevicePath(), kNotRegularFileText},
      {dir / "folder", SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
  };
  if (testing::WhyLacking(testing::Ability::kSymbolicLinks).empty()) {
    std::filesystem::create_symlink(dir / "protected.qvl", dir / "link-to-protected.qvl");
    // Getting the refusal of protected.qvl through the link shows that the target's permissions
    // are the ones checked.
    cases.push_back({dir / "link-to-protected.qvl", denied});
  }
  if (testing::MakeFifo(dir / "fifo.qvl")) cases.push_back({dir / "fifo.qvl", kNotRegularFileText});
  for (const Case& c : cases) {
    SCOPED_TRACE(PathToUtf8(c.output));
    auto target = ResolveOutputPath(RealFileSystem(), PathToUtf8(c.output));
    // Success is mapped to an empty string, so one comparison covers both accepted and refused
    // paths.
    EXPECT_EQ(target.ok() ? "" : target.message(), c.expected);
  }
}

}  // namespace
}  // namespace tidewell
