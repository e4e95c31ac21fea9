/*
 * Builds one small archive and checks which extensions are found in it, how far a long loader is
 * read, and that a missing file gives an error.
 */
#include "restore/archive_extensions.h"

#include <gtest/gtest.h>

#include "support/restore_zip_builder.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

TEST(ArchiveExtensions, ReadsTheListingAndTheLoadersOfThePluginsTree) {
  testing::ScopedTempDir dir;
  // A loader far larger than its registration is read only as far as needed.
  const std::string long_loader = "e = SketchupExtension.new('Walls', 'walls/main')\ne.version = '7'\n" +
                                  std::string(kMaxLoaderTextSize * 2, '#') + "\ne.creator = 'late'\n";
  // The false checksum 0x1234 makes broken.rb fail when it is read to its end. The Templates entry
  // holds the prefix only in the middle of its name, and neither it nor the bare "Plugins/" may
  // yield an item.
  testing::WriteZip(dir / "b.qvl",
                    {{"manifest.json", "{}"},
                     {"Plugins/walls.rb", long_loader, testing::kDeflate},
                     {"Plugins/walls/3.2/walls.so", "elf"},
                     {"Plugins/broken.rb", "e = SketchupExtension.new('Broken', 'b')", testing::kDeflate,
                      std::nullopt, 0x1234},
                     {"Templates/Plugins/x.skp", "not a plugin"},
                     {"Plugins/", ""}});
  auto extensions = ReadArchiveExtensions(RealFileSystem(), dir / "b.qvl");
  ASSERT_TRUE(extensions.ok()) << extensions.message();
  // walls.rb and the file below walls/ make one item together, broken.rb the other.
  ASSERT_EQ(extensions->size(), 2u);
  const ExtensionItem& broken = (*extensions)[0];
  EXPECT_EQ(broken.name, "broken");
  EXPECT_EQ(broken.registration.display_name, std::nullopt);  // its data does not check out
  const ExtensionItem& walls = (*extensions)[1];
  EXPECT_EQ(walls.registration.display_name, "Walls");
  EXPECT_EQ(walls.registration.version, "7");
  // The creator line follows '#' filler twice the size limit, so it is cut off before the text is
  // examined.
  EXPECT_EQ(walls.registration.creator, std::nullopt);
  EXPECT_EQ(walls.ruby_versions, std::vector<std::string>{"3.2"});

  EXPECT_FALSE(ReadArchiveExtensions(RealFileSystem(), dir / "missing.qvl").ok());
}

}  // namespace
}  // namespace tidewell
