/*
 * Checks how archive entries become items, how names select them, and how a choice matches folder
 * entries. One archive is written and listed, and the resulting items go through ChooseItems both
 * ways before Takes is tried on choices made by hand.
 */
#include "restore/item_choice.h"

#include <gtest/gtest.h>

#include "support/restore_zip_builder.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using Chosen = std::map<std::string, std::set<std::string>, std::less<>>;

TEST(ItemChoice, NamesItemsAsTheInventoryDoesAndFindsThemByEitherName) {
  testing::ScopedTempDir dir;
  const std::filesystem::path archive = dir / "a.qvl";
  // The loader "tool.RB" and the folder "tool" must merge into one item, and the built-in
  // su_sandbox.rb must not be listed. Neither the extension nor the template folder has a
  // directory entry, so folders are recognised from longer paths alone.
  testing::WriteZip(archive, {{"Plugins/tool.RB", R"(SketchupExtension.new("快速工具", "tool/main"))"},
                              {"Plugins/tool/main.rb", "x"},
                              {"Plugins/su_sandbox.rb", "SketchUp's own"},
                              {"Plugins/notes.txt", "n"},
                              {"Templates/Office/Plan.skp", "p"},
                              {"Templates/Tool.skp", "t"},
                              {"Styles/s.style", "s"}});
  auto items = ListArchiveItems(RealFileSystem(), archive);
  ASSERT_TRUE(items.ok()) << items.message();
  std::vector<std::string> listed;
  for (const ArchiveItem& item : *items) listed.push_back(std::string(item.tree) + ":" + item.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"Plugins:notes.txt", "Plugins:tool", "Templates:Office",
                                              "Templates:Tool.skp", "Styles:s.style"}));

  // The first name matches a registered display name, the second an item name in another case. The
  // empty Styles set is part of the expected result.
  const std::vector<std::string> by_display_name = {"快速工具", "office"};
  EXPECT_EQ(ChooseItems(*items, by_display_name, false).value(),
            (Chosen{{"Plugins", {"tool"}}, {"Templates", {"Office"}}, {"Styles", {}}}));
  EXPECT_EQ(ChooseItems(*items, by_display_name, true).value(),
            (Chosen{{"Plugins", {"notes.txt"}}, {"Templates", {"Tool.skp"}}, {"Styles", {"s.style"}}}));
  // "Plan.skp" lies inside the Office folder and so is no item. One unknown name refuses the whole
  // call, although "tool" would match.
  const std::vector<std::string> unknown = {"tool", "Plan.skp"};
  auto refused = ChooseItems(*items, unknown, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::kNotFound);
  EXPECT_NE(refused.message().find("\"Plan.skp\""), std::string::npos);

  // A loader and its folder are one item; case counts only where the folder says so.
  const ItemChoice exact{{"tool"}, false};
  EXPECT_TRUE(exact.Takes("tool.rb", false));
  EXPECT_TRUE(exact.Takes("tool", true));
  // The loader extension is dropped for files only; a folder called "tool.rb" is an item of that
  // full name.
  EXPECT_FALSE(exact.Takes("tool.rb", true));
  EXPECT_FALSE(exact.Takes("Tool.rb", false));
  EXPECT_TRUE((ItemChoice{{"tool"}, true}).Takes("Tool.rbe", false));
}

}  // namespace
}  // namespace tidewell
