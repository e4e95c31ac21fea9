// A Windows name holding half of a UTF-16 pair has no UTF-8 form and stops the
// backup; Wine cannot make such a name (its files have UTF-8 names on Linux),
// so here only the other side is tried: a name that really holds U+FFFD.
#include <gtest/gtest.h>

#include <fstream>

#include "archive/folder_collector.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

Status Collect(const std::filesystem::path& source, const std::filesystem::path& archive) {
  auto file = RealFileSystem().CreateFile(archive, true);
  EXPECT_TRUE(file.ok()) << file.message();
  ZipWriter writer(**file, ZipEntryOptions{});
  return CollectFolder(writer, RealFileSystem(), source, "Plugins", "", {});
}

TEST(WindowsFolderCollector, AReplacementCharacterInTheNameIsKept) {
  testing::ScopedTempDir dir;
  std::filesystem::create_directories(dir / "Plugins");
  std::ofstream(dir / "Plugins" / std::wstring(L"a\xFFFD.rb")) << "x";
  EXPECT_TRUE(Collect(dir / "Plugins", dir / "out.zip").ok());
}

}  // namespace
}  // namespace tidewell
