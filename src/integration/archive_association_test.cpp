/*
 * Pins down the exact registry keys, values and message prefixes of the archive association, and
 * how paths with invalid UTF-8 are written. It compares data only, so it needs no registry.
 */
#include "integration/archive_association.h"

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace tidewell {
namespace {

TEST(ArchiveAssociation, RegistryFormNamesTheDeployedProgram) {
  const std::filesystem::path program =
      "C:/Users/李 雷/AppData/Local/Quorvel SketchUp Tidewell/"
      "Quorvel_SketchUp_Tidewell_latest.exe";
  const std::filesystem::path icon =
      "C:/Users/李 雷/AppData/Local/Quorvel SketchUp Tidewell/qvlbackup.ico";
  const std::string quoted_program = "\"" + program.string() + "\"";

  const auto with_icon = ArchiveRegistryEntries({program, icon});
  // An assertion that ends the test, because the loop below indexes four entries.
  ASSERT_EQ(with_icon.size(), 4u);
  // The texts are spelled out rather than taken from the header's constants, so changing a
  // constant fails here.
  struct Expected {
    const char* key;
    std::string value;
    const char* failure_prefix;
  } expected[] = {
      {".qvl", "Quorvel.BackupFile", "注册后缀失败: "},
      {"Quorvel.BackupFile", "澈岭集环境备份文件", "注册 ProgID 失败: "},
      {"Quorvel.BackupFile\\DefaultIcon", "\"" + icon.string() + "\"", "注册图标键失败: "},
      {"Quorvel.BackupFile\\shell\\open\\command", quoted_program + " --restore \"%1\"",
       "注册打开指令失败: "},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].key);
    EXPECT_EQ(with_icon[i].key, expected[i].key);
    EXPECT_EQ(with_icon[i].default_value, expected[i].value);
    EXPECT_EQ(with_icon[i].failure_prefix, expected[i].failure_prefix);
  }

  // Without an icon file the program's first icon stands in.
  EXPECT_EQ(ArchiveRegistryEntries({program, std::nullopt})[2].default_value,
            quoted_program + ",0");
  EXPECT_EQ(
      ArchiveRegistryKeysToDelete(),
      (std::vector<std::string>{
          ".qvl", "Quorvel.BackupFile\\DefaultIcon", "Quorvel.BackupFile\\shell\\open\\command",
          "Quorvel.BackupFile\\shell\\open", "Quorvel.BackupFile\\shell", "Quorvel.BackupFile"}));
}

TEST(ArchiveAssociation, PathTextReplacesWhatIsNotUtf8) {
  // The byte FF never occurs in UTF-8 and becomes EF BF BD, which is U+FFFD. The literals are
  // split because "b" is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(PathText(PathFromUtf8("/home/a\xFF"
                                  "b/x")),
            "/home/a\xEF\xBF\xBD"
            "b/x");
  EXPECT_EQ(OpenCommandText(PathFromUtf8("/home/a\xFF/p")), "\"/home/a\xEF\xBF\xBD/p\" --restore \"%1\"");
}

}  // namespace
}  // namespace tidewell
