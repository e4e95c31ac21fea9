/*
 * Checks the counts and sizes against folder trees and preference files that SketchUpFixture and
 * MakeTree lay out on disk. Each calculation selects a single part or none, which keeps the
 * numbers of one part apart from the others. File sizes are chosen so that a wrongly included file
 * shows in the rounded MiB figure or in the exact folder_bytes.
 */
#include "environment/environment_statistics.h"

#include <gtest/gtest.h>

#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::SketchUpFixture;

// The values are positional, in the order PartSelection declares them: plugins, shortcuts,
// environment.
constexpr PartSelection kPluginsOnly{true, false, false};
constexpr PartSelection kShortcutsOnly{false, true, false};
constexpr PartSelection kEnvironmentOnly{false, false, true};

std::string Bytes(std::size_t count) { return std::string(count, 'x'); }

TEST(EnvironmentStatistics, CountsUserLoaderScriptsAndMeasuresAllButBuiltIns) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kSymbolicLinks);
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  // Three files belong to built-in extensions; one of them slipping in would add 5,000,000 bytes
  // and lift the total from 2 to 6 MiB. What remains is 100 + 1,100,000 + 500,000 bytes, with
  // readme.txt and the nested data.bin in the size but not in the count.
  fixture.AddRoamingFiles("2024", {{"Plugins/su_sandbox.rb", Bytes(5000000)},
                                   {"Plugins/su_sandbox/big.dat", Bytes(5000000)},
                                   {"Plugins/SU_PCP/x.rb", Bytes(5000000)},
                                   {"Plugins/my_tool.rb", Bytes(100)},
                                   {"Plugins/my_tool/deep/er/data.bin", Bytes(1100000)},
                                   {"Plugins/Other.RBE", ""},
                                   {"Plugins/tool.rb!", ""},
                                   {"Plugins/tool.rbz", ""},
                                   {"Plugins/readme.txt", Bytes(500000)},
                                   {"Plugins/folder.rb/", ""}});
  // A link inside Plugins is neither followed nor measured.
  std::filesystem::create_symlink(fixture.Roaming("2024") / "Plugins/su_sandbox",
                                  fixture.Roaming("2024") / "Plugins/linked");

  auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", kPluginsOnly);
  ASSERT_TRUE(statistics.ok());
  EXPECT_EQ(statistics->plugins_count, 3u);  // my_tool.rb, Other.RBE, tool.rb!
  EXPECT_EQ(statistics->total_mb, 2.0);      // 1 600 100 bytes = 1.53 MiB
  EXPECT_EQ(statistics->folder_bytes, 1600100u);
  EXPECT_EQ(statistics->env_count, 0u);
  EXPECT_EQ(statistics->shortcuts_count, 0u);
}

TEST(EnvironmentStatistics, EntersPluginsEvenWhenItIsALink) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kSymbolicLinks);
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  // The 1,600,000 bytes alone round to 2 MiB; with su_pcp/x they would round to 10. The total thus
  // shows both that the link is entered and that the built-in folder under it is left out.
  MakeTree(fixture.dir() / "real", {{"tool.rb", Bytes(1600000)}, {"su_pcp/x", Bytes(9000000)}});
  // A symlink cannot be created where an entry already exists, and remove takes a folder only when
  // it is empty.
  std::filesystem::remove(fixture.Roaming("2024") / "Plugins");
  std::filesystem::create_directory_symlink(fixture.dir() / "real",
                                            fixture.Roaming("2024") / "Plugins");

  auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", kPluginsOnly);
  ASSERT_TRUE(statistics.ok());
  EXPECT_EQ(statistics->plugins_count, 1u);
  EXPECT_EQ(statistics->total_mb, 2.0);
}

TEST(EnvironmentStatistics, ReadsShortcutCountStrictly) {
  struct Case {
    const char* name;
    std::string shared;
    std::uint64_t expected;
  } cases[] = {
      {"integer", R"({"Windows Only":{"Settings":{"Num_Shortcuts":12}}})", 12},
      {"float", R"({"Windows Only":{"Settings":{"Num_Shortcuts":12.0}}})", 0},
      {"negative", R"({"Windows Only":{"Settings":{"Num_Shortcuts":-1}}})", 0},
      {"string", R"({"Windows Only":{"Settings":{"Num_Shortcuts":"12"}}})", 0},
      {"trailing comma", R"({"Windows Only":{"Settings":{"Num_Shortcuts":12,}}})", 0},
      {"byte-order mark", "\xEF\xBB\xBF{\"Windows Only\":{\"Settings\":{\"Num_Shortcuts\":3}}}",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SketchUpFixture fixture;
    fixture.AddVersion("2024", c.shared);
    auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", kShortcutsOnly);
    ASSERT_TRUE(statistics.ok());
    EXPECT_EQ(statistics->shortcuts_count, c.expected);
  }
}

TEST(EnvironmentStatistics, RoundsHalvesAwayFromZero) {
  struct Case {
    std::size_t bytes;
    double total_mb;
  } cases[] = {{1468006, 1.0}, {1572864, 2.0}, {419430, 0.0}, {0, 0.0}};
  // The sizes are 1.4, exactly 1.5, 0.4 and 0 MiB. With only shortcuts selected, the one
  // preference file makes up the whole total.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SketchUpFixture fixture;
    fixture.AddVersion("2024", Bytes(c.bytes));  // invalid JSON still counts its bytes
    auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", kShortcutsOnly);
    ASSERT_TRUE(statistics.ok());
    EXPECT_EQ(statistics->total_mb, c.total_mb);
  }
}

TEST(EnvironmentStatistics, CountsTemplatesAndStylesFromCustomLocations) {
  SketchUpFixture fixture;
  const auto templates = fixture.dir() / "Elsewhere/Templates";
  // Three files match, with 1 + 2 + 3 bytes. "a.skb" has another extension, and ".skp" counts as a
  // name without one.
  MakeTree(templates,
           {{"a.skp", "1"}, {"B.SKP", "22"}, {"sub/c.skp", "333"}, {"a.skb", "x"}, {".skp", "x"}});
  const Json custom = {{"This Computer Only", {{"File Locations", {{"Templates", templates}}}}}};
  fixture.AddVersion("2024", "{}", custom.dump());
  // The custom location replaces the roaming Templates, so ignored.skp is not seen. Styles has no
  // custom entry and is read from here, adding 4 + 5 bytes, which makes 5 files and 15 bytes in
  // all.
  fixture.AddRoamingFiles("2024", {{"Templates/ignored.skp", ""},
                                   {"Styles/s.style", "4444"},
                                   {"Styles/S2.STYLE", "55555"},
                                   {"Styles/n.stylex", "x"}});

  auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", kEnvironmentOnly);
  ASSERT_TRUE(statistics.ok());
  EXPECT_EQ(statistics->env_count, 5u);
  EXPECT_EQ(statistics->folder_bytes, 15u);
}

TEST(EnvironmentStatistics, NothingSelectedStillChecksTheVersion) {
  SketchUpFixture fixture;
  auto statistics = CalculateEnvironmentStatistics(fixture.locations(), "2024", {});
  ASSERT_TRUE(statistics.ok());
  EXPECT_EQ(CompactJsonText(statistics->ToJson()),
            R"({"env_count":0,"plugins_count":0,"shortcuts_count":0,"total_mb":0.0})");

  // Without a roaming root the call fails even though no part is selected, since the folder is
  // resolved before the selection is looked at.
  auto failed = CalculateEnvironmentStatistics(SketchUpLocations(std::nullopt, std::nullopt),
                                               "2024", {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "无法定位 SU Roaming 目录");
}

TEST(EnvironmentStatistics, BuiltInNameAbovePluginsExcludesEveryFileButNotTheCount) {
  SketchUpFixture fixture;
  const SketchUpLocations locations(fixture.dir() / "su_pcp", fixture.localappdata());
  // RoamingDataFolder gives the path before the folder exists, which lets MakeTree build there.
  MakeTree(*locations.RoamingDataFolder("2024"), {{"Plugins/a.rb", Bytes(2000000)}});
  auto statistics = CalculateEnvironmentStatistics(locations, "2024", kPluginsOnly);
  ASSERT_TRUE(statistics.ok());
  // The count looks at entry names, the size at the whole path, so a.rb counts while its 2,000,000
  // bytes, which would round to 2 MiB, do not.
  EXPECT_EQ(statistics->plugins_count, 1u);
  EXPECT_EQ(statistics->total_mb, 0.0);
}

}  // namespace
}  // namespace tidewell
