/*
 * Checks which versions are detected, where their data folders lie and which style and template
 * folders are chosen. Detection and preference reading run against folder trees made for each
 * test, while pure path building uses made-up bases such as "/r" that need not exist. The tests on
 * environment variables and on Wine prefixes first ask whether the system can do what they need
 * and are skipped otherwise.
 */
#include "environment/sketchup_locations.h"

#include <gtest/gtest.h>

#include "base/json.h"

#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"
#include "support/wine_prefix_fixture.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::SketchUpFixture;

// The versions are added out of order, so the expected list shows the sorting. The folders that
// never count each miss the "SketchUp 20" beginning in another way: an older number, lower case,
// no space, another name.
TEST(DetectSketchUpVersions, ListsCompleteVersionsNewestFirstInByteOrder) {
  SketchUpFixture fixture;
  for (const char* version : {"2022", "2025", "2024", "2024 beta", "2023 Copy"}) {
    fixture.AddVersion(version);
  }
  // Folders that never count, whatever they hold.
  MakeTree(fixture.appdata() / "SketchUp",
           {{"SketchUp 8/SketchUp/Plugins/", ""}, {"sketchup 2021/SketchUp/Plugins/", ""},
            {"SketchUp2020/SketchUp/Plugins/", ""}, {"readme.txt", "x"}});
  // Renamed copy: every "SketchUp " is removed from the name.
  std::filesystem::rename(fixture.appdata() / "SketchUp/SketchUp 2023 Copy",
                          fixture.appdata() / "SketchUp/SketchUp 2023 SketchUp Copy");

  // Only the roaming folder was renamed. Its name still shortens to "2023 Copy", which leads to
  // the local folder under the old name, so the version counts as complete.
  auto versions = DetectSketchUpVersions(fixture.locations());
  ASSERT_TRUE(versions.ok());
  EXPECT_EQ(*versions,
            (std::vector<std::string>{"2025", "2024 beta", "2024", "2023 Copy", "2022"}));
}

// Each version fails exactly one of the three conditions: 2021 has no PrivatePreferences.json, in
// 2022 Plugins is a file, and in 2023 SharedPreferences.json is a folder. Checking that the names
// exist would not be enough to leave out the last two.
TEST(DetectSketchUpVersions, LeavesOutIncompleteVersions) {
  SketchUpFixture fixture;
  fixture.AddVersion("2021");
  std::filesystem::remove(fixture.Local("2021") / "PrivatePreferences.json");
  fixture.AddVersion("2022");
  std::filesystem::remove_all(fixture.Roaming("2022") / "Plugins");
  MakeTree(fixture.Roaming("2022"), {{"Plugins", "a file, not a folder"}});
  fixture.AddVersion("2023");
  // The file has to go first, since a folder cannot be made under a name already in use.
  std::filesystem::remove(fixture.Roaming("2023") / "SharedPreferences.json");
  std::filesystem::create_directory(fixture.Roaming("2023") / "SharedPreferences.json");

  auto versions = DetectSketchUpVersions(fixture.locations());
  ASSERT_TRUE(versions.ok());
  EXPECT_TRUE(versions->empty());
}

TEST(DetectSketchUpVersions, AnswersEmptyWithoutSketchUpAndFailsWithoutAppData) {
  SketchUpFixture fixture;
  // A missing SketchUp folder is an ordinary state and gives an empty list, not an error.
  auto none = DetectSketchUpVersions(fixture.locations());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  // The local base is given here, so the failure comes from the missing roaming base alone.
  auto failed = DetectSketchUpVersions(SketchUpLocations(std::nullopt, fixture.localappdata()));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "无法获取系统 APPDATA (Roaming) 目录");
}

// 2023 has both data and a program and must be listed once; 2025 has only its program and is
// added.
TEST(DetectRestoreTargets, AddsVersionsInstalledButNeverStarted) {
  SketchUpFixture fixture;
  fixture.AddVersion("2023");
  SketchUpLocations locations(fixture.appdata(), fixture.localappdata());
  const std::filesystem::path programs = fixture.program_files();
  MakeTree(programs / "SketchUp",
           {{"SketchUp 2025/SketchUp.exe", "MZ"}, {"SketchUp 2023/SketchUp.exe", "MZ"},
            // Not a SketchUp program: no program file, or one that is a folder.
            {"SketchUp 2024/LayOut.exe", "MZ"}, {"SketchUp 2026/SketchUp.exe/", ""},
            {"Viewer 2025/SketchUp.exe", "MZ"}});

  // The program tree is already on disk, but these locations have no program base yet, so only the
  // version with data is found.
  EXPECT_EQ(DetectRestoreTargets(locations).value(), std::vector<std::string>{"2023"});
  locations.set_program_base(programs);
  EXPECT_EQ(DetectRestoreTargets(locations).value(), (std::vector<std::string>{"2025", "2023"}));
  // Backups still need the data a started SketchUp leaves.
  EXPECT_EQ(DetectSketchUpVersions(locations).value(), std::vector<std::string>{"2023"});
}

// The byte 0xFF never occurs in UTF-8, so the last value cannot be valid text. Systems that cannot
// hold such a value in a variable skip the test.
TEST(SketchUpLocations, TakesBasesFromTheEnvironmentOnlyWhenSetToUtf8Text) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kNonTextVariables);
  struct Case {
    const char* name;
    std::optional<std::string> value;
    bool available;
  } cases[] = {
      {"set", "/home/u/AppData", true},
      {"unset", std::nullopt, false},
      {"empty, not the current folder", "", false},
      {"not UTF-8", "/home/\xFF", false},
  };
  // Without the variables a Wine prefix would be searched for: make sure none is found.
  testing::ScopedTempDir empty_home;
  // HOME leads to an empty folder and the other variables are unset, so a Wine prefix on the
  // machine running the test cannot supply bases where a case expects none.
  testing::ScopedEnvironmentVariable home("HOME", empty_home.path().string());
  testing::ScopedEnvironmentVariable chosen("TIDEWELL_WINEPREFIX", std::nullopt);
  testing::ScopedEnvironmentVariable wineprefix("WINEPREFIX", std::nullopt);
  testing::ScopedEnvironmentVariable data_home("XDG_DATA_HOME", std::nullopt);
  testing::ScopedEnvironmentVariable config_home("XDG_CONFIG_HOME", std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables get the same value. With just one of them usable, FromEnvironment would keep
    // it and leave the other base empty, and the two expectations would differ.
    testing::ScopedEnvironmentVariable appdata("APPDATA", c.value);
    testing::ScopedEnvironmentVariable localappdata("LOCALAPPDATA", c.value);
    const SketchUpLocations locations = SketchUpLocations::FromEnvironment();
    EXPECT_EQ(locations.RoamingDataFolder("2024").has_value(), c.available);
    EXPECT_EQ(locations.LocalDataFolder("2024").has_value(), c.available);
  }
}

// Only paths are built here, nothing is looked up, so neither base has to exist.
TEST(SketchUpLocations, BuildsDataFoldersAndRefusesVersionsThatClimbOut) {
  const SketchUpLocations locations("/r", "/l");
  EXPECT_EQ(locations.RoamingDataFolder("2024"), "/r/SketchUp/SketchUp 2024/SketchUp");
  EXPECT_EQ(locations.LocalDataFolder("2023 Copy"), "/l/SketchUp/SketchUp 2023 Copy/SketchUp");
  // "a\\b" is a single folder name on Linux but two levels on Windows; it is refused on both.
  for (const char* hostile : {"../../x", "a/b", "a\\b", "..", "."}) {
    SCOPED_TRACE(hostile);
    EXPECT_FALSE(locations.RoamingDataFolder(hostile).has_value());
  }
  EXPECT_FALSE(SketchUpLocations(std::nullopt, "/l").RoamingDataFolder("2024").has_value());
}

TEST(EnvironmentItemFolders, UsesCustomLocationsOnlyWhenTheyExist) {
  SketchUpFixture fixture;
  const auto styles = fixture.dir() / "My Styles";
  std::filesystem::create_directories(styles);
  // Lenient reading: byte-order mark and trailing commas are fine.
  const Json locations = {{"Styles", styles.string()},
                          {"Templates", (fixture.dir() / "missing").string()}};
  // The commas before the closing braces and the byte-order mark are errors in strict JSON. If
  // reading were strict, both folders would fall back to the defaults and the Styles check below
  // would fail.
  fixture.AddVersion("2024", "{}",
                     "\xEF\xBB\xBF{\"This Computer Only\":{\"File Locations\":" +
                         locations.dump() + ",},}");

  // One file holds a location that exists and one that does not, so the result mixes a custom
  // folder with a default.
  const EnvironmentItemFolders folders = FindEnvironmentItemFolders(fixture.locations(), "2024");
  EXPECT_EQ(folders.styles, styles);
  EXPECT_EQ(folders.templates, fixture.Roaming("2024") / "Templates");
}

// The texts go wrong one level deeper each time: no JSON at all, a list at the top, a number for
// File Locations, and a number for Styles.
TEST(EnvironmentItemFolders, FallsBackToDefaultsForUnusablePreferences) {
  for (const char* text : {"not json", "[]", "{\"This Computer Only\":{\"File Locations\":7}}",
                           "{\"This Computer Only\":{\"File Locations\":{\"Styles\":5}}}"}) {
    SCOPED_TRACE(text);
    // A new fixture for each text, so that no preferences are left over from the previous round.
    SketchUpFixture fixture;
    fixture.AddVersion("2024", "{}", text);
    const EnvironmentItemFolders folders =
        FindEnvironmentItemFolders(fixture.locations(), "2024");
    EXPECT_EQ(folders.styles, fixture.Roaming("2024") / "Styles");
    EXPECT_EQ(folders.templates, fixture.Roaming("2024") / "Templates");
  }
}

// Inside a Wine prefix SketchUp names folders the Windows way; they are read
// through the prefix's drives, and paths go back in the same form.
TEST(EnvironmentItemFolders, ReadsWindowsFormLocationsInsideAWinePrefix) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  testing::ScopedTempDir dir;
  testing::MakeWinePrefix(dir / "p");
  const SketchUpLocations locations(WinePrefix::Open(dir / "p").value());
  const auto roaming = locations.RoamingDataFolder("2024").value();
  const auto local = locations.LocalDataFolder("2024").value();
  // Results are compared as paths, by their spelling, so links in the temporary folder's own path
  // are resolved before the expected folder is built from it.
  const auto templates = std::filesystem::canonical(dir / "p/drive_c") / "users/u/Documents/模板";
  std::filesystem::create_directories(templates);
  MakeTree(roaming, {{"Plugins/", ""}, {"SharedPreferences.json", "{}"}});
  // The preferences say `c:\Users` while the folder on disk is `users`. Templates is found only if
  // the names are matched without regard to case, as Windows does.
  MakeTree(local, {{"PrivatePreferences.json",
                    R"({"This Computer Only":{"File Locations":{)"
                    R"("Templates":"c:\\Users\\u\\Documents\\模板","Styles":"D:\\Styles"}}})"}});

  EXPECT_EQ(DetectSketchUpVersions(locations).value(), std::vector<std::string>{"2024"});
  // The program base was set from the prefix's C:\Program Files when the locations were made, so
  // set_program_base is not needed here.
  MakeTree(*locations.program_base(), {{"SketchUp/SketchUp 2025/SketchUp.exe", "MZ"}});
  EXPECT_EQ(DetectRestoreTargets(locations).value(), (std::vector<std::string>{"2025", "2024"}));
  const EnvironmentItemFolders folders = FindEnvironmentItemFolders(locations, "2024");
  EXPECT_EQ(folders.templates, templates);
  EXPECT_EQ(folders.styles, roaming / "Styles");  // no drive D: in this prefix
  EXPECT_EQ(locations.PathForPreferences(templates), "C:\\users\\u\\Documents\\模板");
  // Without a prefix the same path comes back as it is.
  EXPECT_EQ(SketchUpLocations("/r", "/l").PathForPreferences(templates), templates.string());
}

}  // namespace
}  // namespace tidewell
