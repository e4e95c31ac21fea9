/*
 * Checks that names survive the way from UTF-8 text to a path and back, including through a real
 * directory.
 */
#include "base/path_text.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace tidewell {
namespace {

TEST(PathText, ChineseNamesSurviveTheFileSystem) {
  testing::ScopedTempDir dir;
  const std::string name = "备份 模板-α.qvl";
  const std::filesystem::path file = dir.path() / PathFromUtf8(name);
  // The temporary stream closes at the end of this statement, so the file exists before the folder
  // is listed.
  std::ofstream(file) << "x";
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // Taken from the listing and not from `file`, so the name compared is the one the system stored.
  const std::filesystem::path listed = std::filesystem::directory_iterator(dir.path())->path();
  EXPECT_EQ(PathToUtf8(listed.filename()), name);
}

TEST(PathText, GenericFormSeparatesWithSlashes) {
  const std::filesystem::path path = PathFromUtf8("插件") / PathFromUtf8("子目录") / "a.rb";
  EXPECT_EQ(GenericPathToUtf8(path), "插件/子目录/a.rb");
  EXPECT_EQ(PathToUtf8(PathFromUtf8("插件/a.rb").filename()), "a.rb");
}

TEST(PathText, InvalidUtf8StaysReadable) {
  // Kept as bytes on byte-named systems, U+FFFD where names are UTF-16.
  const std::string text = PathToUtf8(PathFromUtf8("a\xFF" "b"));
  EXPECT_TRUE(text == "a\xFF" "b" || text == "a\xEF\xBF\xBD" "b") << text;
}

}  // namespace
}  // namespace tidewell
