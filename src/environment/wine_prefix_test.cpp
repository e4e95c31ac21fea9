/*
 * Builds throwaway Wine prefixes on disk and checks how one is opened, how paths translate in both
 * directions, which process environments belong to it, and which prefix a search picks. The first
 * four tests each make their own prefixes in a temporary folder. The discovery tests share a
 * fixture instead: SetUp builds a prefix in every place searched, and Candidates gives the order
 * the search has to follow. The skip check comes first, before a prefix is made.
 */
#include "environment/wine_prefix.h"

#include <gtest/gtest.h>

#include "support/system_abilities.h"
#include "support/temp_tree.h"
#include "support/wine_prefix_fixture.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;
using testing::MakeTree;
using testing::MakeWinePrefix;
using testing::PrefixLocal;
using testing::PrefixRoaming;
using testing::ScopedTempDir;

TEST(WinePrefix, FindsTheApplicationDataFoldersThroughUserRegAndDosdevices) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  ScopedTempDir dir;
  // The user name is U+5F20 U+4E09, so the folder made here is the one that the \x5f20\x4e09
  // escapes in user.reg have to decode to.
  MakeWinePrefix(dir / "p", "张三");
  // Wine writes characters outside ASCII as \x escapes.
  MakeTree(dir / "p", {{"user.reg",
                        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell "
                        "Folders] 1\n"
                        "\"AppData\"=\"C:\\\\Users\\\\\\x5f20\\x4e09\\\\AppData\\\\Roaming\"\n"
                        "\"Local AppData\"=\"D:\\\\Local\"\n"}});
  const auto prefix = WinePrefix::Open(dir / "p");
  ASSERT_TRUE(prefix);
  // "Users" meets the folder "users", as it would under Wine.
  EXPECT_EQ(prefix->roaming_app_data(), fs::canonical(PrefixRoaming(dir / "p", "张三")));
  EXPECT_EQ(prefix->local_app_data(), std::nullopt);  // no drive D:
  EXPECT_FALSE(prefix->HoldsSketchUpData());
  // The folder is made after Open, so HoldsSketchUpData has to look at the disk when it is called
  // rather than remember what Open saw.
  fs::create_directory(*prefix->roaming_app_data() / "SketchUp");
  EXPECT_TRUE(prefix->HoldsSketchUpData());

  EXPECT_FALSE(WinePrefix::Open(dir / "not-a-prefix"));
}

TEST(WinePrefix, TranslatesWindowsPathsThroughTheDriveLinks) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  ScopedTempDir dir;
  MakeWinePrefix(dir / "p");
  // New.skp in the table below is never created: the parts that exist take their spelling from the
  // disk, and the missing last part keeps the one it was given.
  fs::create_directories(dir / "p/drive_c/users/u/Documents/模板");
  const auto prefix = WinePrefix::Open(dir / "p");
  ASSERT_TRUE(prefix);
  const fs::path drive_c = fs::canonical(dir / "p/drive_c");
  // Repeated separators and "." count for nothing, and ".." stops at the drive's root: in the
  // third row two of the three ".." undo "u" and "users", the last one has no effect, and
  // "Windows" lands directly in drive_c. Paths without a drive and a root have no answer, nor has
  // a drive without a link. The last row gives its length, 6, because a plain literal would end at
  // the NUL and lose the "b".
  struct Case {
    std::string windows;
    std::optional<fs::path> linux;
  } cases[] = {
      {"C:\\users\\u\\Documents\\模板", drive_c / "users/u/Documents/模板"},
      {"c:/USERS/U/documents/模板/New.skp", drive_c / "users/u/Documents/模板/New.skp"},
      {"C:\\users\\\\.\\u\\..\\..\\..\\Windows", drive_c / "Windows"},
      {"\\\\?\\C:\\users", drive_c / "users"},
      {"Z:\\etc\\hostname", "/etc/hostname"},
      {"C:\\", drive_c},
      {"D:\\Work", std::nullopt},
      {"C:users", std::nullopt},
      {"\\\\server\\share\\x", std::nullopt},
      {"users\\u", std::nullopt},
      {"/home/u/x", std::nullopt},
      {std::string("C:\\a\0b", 6), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    EXPECT_EQ(prefix->ToLinuxPath(c.windows), c.linux);
  }
}

TEST(WinePrefix, SpellsLinuxPathsTheWindowsWay) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  ScopedTempDir dir;
  MakeWinePrefix(dir / "p");
  fs::create_directories(dir / "p/drive_c/users/u/Templates");
  // The link lies outside the prefix but leads into drive_c, so a file below it has to get its C:
  // name, not the Z: name of the link.
  fs::create_directory_symlink(dir / "p/drive_c/users/u/Templates", dir / "shortcut");
  const auto prefix = WinePrefix::Open(dir / "p");
  ASSERT_TRUE(prefix);
  struct Case {
    fs::path linux;
    std::optional<std::string> windows;
  } cases[] = {
      // C: holds drive_c more closely than Z: (which holds everything).
      {dir / "p/drive_c/users/u/Templates/平面图.skp", "C:\\users\\u\\Templates\\平面图.skp"},
      {dir / "shortcut/Plan.skp", "C:\\users\\u\\Templates\\Plan.skp"},
      {dir / "p/drive_c", "C:\\"},
      {"/etc/hostname", "Z:\\etc\\hostname"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.linux);
    EXPECT_EQ(prefix->ToWindowsPath(c.linux), c.windows);
    // The way back gives the resolved path, so shortcut/Plan.skp returns as the file below
    // drive_c. weakly_canonical is used because the .skp files do not exist. Every row needs a
    // Windows path, since it is dereferenced here.
    EXPECT_EQ(prefix->ToLinuxPath(*c.windows), fs::weakly_canonical(c.linux));
  }
  // Without z: no drive reaches /etc. The prefix opened above has to notice this without being
  // opened again.
  fs::remove(dir / "p/dosdevices/z:");
  EXPECT_EQ(prefix->ToWindowsPath("/etc/hostname"), std::nullopt);
}

TEST(WinePrefix, OwnsProcessesThatRunInIt) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  ScopedTempDir dir;
  MakeWinePrefix(dir / "home/.wine");
  MakeWinePrefix(dir / "other");
  fs::create_directory_symlink(dir / "other", dir / "link");
  const auto default_prefix = WinePrefix::Open(dir / "home/.wine");
  const auto other = WinePrefix::Open(dir / "other");
  ASSERT_TRUE(default_prefix && other);
  const std::string home = (dir / "home").string();
  // A process without WINEPREFIX uses .wine below its own HOME, and below the home passed as
  // second argument when it has no HOME either. HOME=/nowhere therefore matches neither prefix. An
  // empty WINEPREFIX counts as unset, and a relative one matches nothing, even though a folder
  // called "other" exists.
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    bool in_default;
    bool in_other;
  } cases[] = {
      {"WINEPREFIX unset: ~/.wine of our home", {}, true, false},
      {"WINEPREFIX unset: ~/.wine of its HOME", {{"HOME", "/nowhere"}}, false, false},
      {"WINEPREFIX empty", {{"WINEPREFIX", ""}, {"HOME", home}}, true, false},
      {"WINEPREFIX set", {{"WINEPREFIX", (dir / "other").string()}}, false, true},
      {"WINEPREFIX through a link, trailing slash",
       {{"WINEPREFIX", (dir / "link").string() + "/"}},
       false,
       true},
      {"relative WINEPREFIX", {{"WINEPREFIX", "other"}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both prefixes are asked about each environment, so a rule that is too generous shows up as
    // well as one that is too strict.
    EXPECT_EQ(default_prefix->RunsProcessWith(c.environment, dir / "home"), c.in_default);
    EXPECT_EQ(other->RunsProcessWith(c.environment, dir / "home"), c.in_other);
  }
}

// Each test starts with a prefix in every candidate place and SketchUp data in none, then changes
// search_ or adds data. GoogleTest makes a new fixture object for each test, so these changes do
// not carry over.
class WinePrefixDiscovery : public ::testing::Test {
 protected:
  // Prefixes are made of links, which Windows' test run cannot make.
  void SetUp() override {
    TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
    // All the places lie below dir_, which keeps prefixes in the real home folder out of the
    // results.
    search_.wineprefix = dir_ / "env-prefix";
    search_.home = dir_ / "home";
    search_.data_home = dir_ / "home/.local/share";
    search_.config_home = dir_ / "home/.config";
    for (const fs::path& prefix : Candidates()) MakeWinePrefix(prefix);
    // Two of the candidates come only from these files: "~" in a-game.yml stands for search_.home,
    // and the quotes in b-game.yml are not part of the path. The game's place comes from its file
    // name, not from the order here, so a-game's prefix precedes b-game's. The other two files
    // must add nothing.
    MakeTree(search_.config_home / "lutris/games",
             {{"b-game.yml", "game:\n  exe: x.exe\n  prefix: '" + (dir_ / "lutris-b").string() +
                                 "'\nsystem: {}\n"},
              {"a-game.yml", "game:\n  prefix: ~/Games/sketchup\n"},
              {"no-prefix.yml", "game:\n  exe: y.exe\n"},
              {"notes.txt", "prefix: /elsewhere\n"}});
  }

  // Every candidate, in the order they are tried.
  std::vector<fs::path> Candidates() const {
    // Keep this in search order: one test compares the whole list, another walks it backwards, and
    // SetUp builds its prefixes from it.
    return {dir_ / "env-prefix",
            dir_ / "home/.wine",
            dir_ / "home/.local/share/bottles/bottles/Bottle A",
            dir_ / "home/.local/share/bottles/bottles/Bottle B",
            dir_ / "home/.var/app/com.usebottles.bottles/data/bottles/bottles/Flatpak",
            dir_ / "home/Games/sketchup",
            dir_ / "lutris-b",
            dir_ / "home/.PlayOnLinux/wineprefix/SketchUp2024"};
  }

  // The user name is left out here as it is in SetUp, so both have to default to the same user for
  // the data to land in that prefix's roaming folder.
  void AddSketchUpData(const fs::path& prefix) {
    fs::create_directories(PrefixRoaming(prefix) / "SketchUp");
  }

  std::optional<fs::path> Found() const {
    auto prefix = FindWinePrefix(search_);
    return prefix ? std::optional(prefix->root()) : std::nullopt;
  }

  ScopedTempDir dir_;
  WinePrefixSearch search_;
};

TEST_F(WinePrefixDiscovery, ListsEveryKnownPlaceInOrder) {
  EXPECT_EQ(CandidateWinePrefixes(search_), Candidates());
}

TEST_F(WinePrefixDiscovery, TakesTheFirstPrefixHoldingSketchUpData) {
  // Without SketchUp data anywhere, the first prefix there is.
  EXPECT_EQ(Found(), dir_ / "env-prefix");
  // Later places holding data are passed over for earlier ones.
  const std::vector<fs::path> candidates = Candidates();
  // Going backwards makes each step count, because the place just filled comes before all those
  // filled so far and has to take over. Going forwards, the answer would stay at env-prefix from
  // the first step on.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    SCOPED_TRACE(*it);
    AddSketchUpData(*it);
    EXPECT_EQ(Found(), *it);
  }
}

TEST_F(WinePrefixDiscovery, AnExplicitChoiceWinsEvenWithoutData) {
  // A search would now settle on .wine, so the chosen prefix, which has no data, can only win by
  // being chosen.
  AddSketchUpData(dir_ / "home/.wine");
  search_.chosen = dir_ / "home/.PlayOnLinux/wineprefix/SketchUp2024";
  EXPECT_EQ(Found(), *search_.chosen);
  // A chosen folder that is no prefix is not replaced by a guess.
  search_.chosen = dir_ / "home";
  EXPECT_EQ(Found(), std::nullopt);
}

TEST_F(WinePrefixDiscovery, FindsNothingWithoutPrefixes) {
  // SetUp has already filled dir_/home, so this search is pointed at folders below dir_/empty,
  // which nothing creates.
  WinePrefixSearch empty{std::nullopt, std::nullopt, dir_ / "empty", dir_ / "empty/share",
                         dir_ / "empty/config"};
  EXPECT_FALSE(FindWinePrefix(empty));
}

}  // namespace
}  // namespace tidewell
