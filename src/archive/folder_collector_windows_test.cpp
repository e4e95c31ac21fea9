// A Windows name holding half of a UTF-16 pair has no UTF-8 form and stops the
// backup; Wine cannot make such a name (its files have UTF-8 names on Linux),
// so here only the other side is tried: a name that really holds U+FFFD.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/folder_collector.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

TEST(WindowsFolderCollector, AReplacementCharacterInTheNameIsKept) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directories(dir / "Plugins");
  std::ofstream(dir / "Plugins" / std::wstring(L"a\xFFFD.rb")) << "x";
  std::vector<CollectedFile> files;
  ASSERT_TRUE(ListCollectedFiles(RealFileSystem(), dir / "Plugins", "Plugins", "", {}, false, files).ok());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].entry_name, "Plugins/a\xEF\xBF\xBD.rb");
}

}  // namespace
}  // namespace tidewell
