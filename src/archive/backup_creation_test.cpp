/*
 * Runs CreateBackup against SketchUp data folders built in temporary directories and compares the
 * archive, the message or what is left in the output folder with exact expectations.
 * AddSampleEnvironment and SampleRequest supply the common input and kNow stands in for the clock,
 * so whole entry texts can be compared. The finished archive is read back with InspectZip,
 * independently of the code that wrote it. Failures on disk come from a FaultyFileSystem that
 * fails one kind of operation on paths containing a given text; the other tests use the real file
 * system. The time zone belongs to the whole process, so the test that changes it must also put it
 * back.
 */
#include "archive/backup_creation.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <set>

#include "archive/folder_collector.h"
#include "archive/preference_subsets.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "platform/system_error.h"
#include "support/faulty_file_system.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/zip_inspection.h"

namespace tidewell {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::Ability;
using testing::FolderNames;
using testing::InspectZip;
using testing::MakeTree;
using testing::ReadFileBytes;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;
using testing::SketchUpFixture;

// The half second shows which form keeps fractions: the manifest has "04.500", while the entries'
// date and time end at the whole second 4. That second is even because ZIP times count in steps of
// two; an odd one would not read back the same.
const auto kNow = sys_days{2024y / 5 / 1} + 1h + 30min + 4s + 500ms;  // UTC

// The flags stand in the order plugins, shortcuts, environment, the same order as in the braces
// used by the tests below.
constexpr PartSelection kEverything{true, true, true};

// Local time is UTC+8 while the object lives.
class ChinaStandardTime {
 public:
  // Members are constructed before this body runs, so TZ is already set when tzset reads it.
  ChinaStandardTime() { ::tzset(); }
  // The variable has to be restored before tzset reads it again. Left to the member's own
  // destructor it would be restored only after this body, and the C library would stay on UTC+8
  // for the tests that follow.
  ~ChinaStandardTime() {
    tz_.reset();
    ::tzset();
  }

 private:
  // POSIX counts the offset westward from UTC, so "-8" means eight hours ahead of it: 01:30 UTC
  // becomes 09:30 local time.
  std::optional<ScopedEnvironmentVariable> tz_{std::in_place, "TZ", "CST-8"};
};

// The two blocks feed different parts, "Windows Only" the shortcuts and "Shared for All Computers"
// the environment. The "timestamp" key belongs to neither and must not reach the archive.
const char kSharedPreferences[] = R"({
  "Shared for All Computers": {"Preferences": {"AutoSave": true, "MaxUndo": 100}},
  "Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "Ctrl+L selectLineTool:"}},
  "timestamp": 1714500000
})";

// Each block tests a different rule. "Extensions" is carried whole; "MyTool" is carried with its
// "UILanguage" but without "Size"; "File Locations" is left out although it has a "Language" key;
// and "Preferences" only supplies the default template's name for the manifest, so it does not
// appear in the subset either.
const char kPrivatePreferences[] = R"({
  "This Computer Only": {
    "Extensions": {"my_tool": 1, "su_sandbox": 1},
    "Preferences": {"DefaultTemplate26": "C:\\Users\\me\\Templates\\Plan.skp"},
    "MyTool": {"UILanguage": "\"zh-CN\"", "Size": 3},
    "File Locations": {"Language": "x"}
  }
})";

// A version "2024" with a bit of everything a backup must take or leave out.
void AddSampleEnvironment(SketchUpFixture& fixture) {
  // The shared text comes first and the private one second; swapped, both files would still be
  // valid JSON but hold none of the expected blocks.
  fixture.AddVersion("2024", kSharedPreferences, kPrivatePreferences);
  // Names come in pairs of taken and left out. "su_sandbox_extra.rb" only begins like a built-in
  // extension and is kept, while "su_sandbox.rb", "SU_PCP" and "Su_Trimble_Connect.RBE" are built
  // in whatever their case or ending. Template and style endings match in either case, but ".skp"
  // alone is no template, and "empty_folder" leaves no entry. Ten files remain, 77 bytes together;
  // adding or changing a file here also changes the totals expected by the progress test.
  fixture.AddRoamingFiles("2024", {
                                      {"Plugins/my_tool.rb", "require 'my_tool/core'"},
                                      {"Plugins/my_tool/core.rb", "module MyTool; end"},
                                      {"Plugins/my_tool/deep/er/data.bin", "\x01\x02\x03"},
                                      {"Plugins/中文插件.rb", "puts '你好'"},
                                      {"Plugins/su_sandbox_extra.rb", "kept"},
                                      {"Plugins/su_sandbox.rb", "built-in"},
                                      {"Plugins/su_sandbox/x.rb", "built-in"},
                                      {"Plugins/SU_PCP/y.rb", "built-in, upper case"},
                                      {"Plugins/Su_Trimble_Connect.RBE", "built-in"},
                                      {"Plugins/empty_folder/", ""},
                                      {"Templates/Plan.skp", "plan"},
                                      {"Templates/Upper.SKP", "upper"},
                                      {"Templates/notes.skb", "backup of a model"},
                                      {"Templates/.skp", "only an extension"},
                                      {"Templates/sub/Nested.skp", "nested"},
                                      {"Templates/su_pcp/Hidden.skp", "below a built-in name"},
                                      {"Styles/a.style", "a"},
                                      {"Styles/b.STYLE", "b"},
                                      {"Styles/c.txt", "c"},
                                  });
}

// The counts are deliberately not those of the sample files: the archive takes five plugin files
// and five templates and styles, yet the request says 2 and 4. A manifest showing 2 and 4 has
// therefore copied the request and not counted for itself. The quotes and Chinese characters in
// the description check the escaping of the manifest's text.
BackupRequest SampleRequest(const std::filesystem::path& output, bool compress,
                            PartSelection parts = kEverything) {
  BackupRequest request;
  request.su_version = "2024";
  request.parts = parts;
  request.description = "办公室 \"A\"";
  request.output_path = PathToUtf8(output);
  request.creator_version = "0.5.7";
  request.use_compression = compress;
  request.plugins_count = 2;
  request.shortcuts_count = 1;
  request.env_count = 4;
  return request;
}

// True when the entries below every folder come together, as a depth-first
// walk writes them.
bool FoldersAreContiguous(const std::vector<std::string>& names) {
  // A folder is closed once a name comes that does not lie below it, and it may not be opened
  // again. For "a/x", "b/y", "a/z" the second name closes "a" and the third finds it closed, so
  // the answer is false.
  std::set<std::string> closed;
  std::vector<std::string> open;  // folders of the previous name
  for (const std::string& name : names) {
    std::vector<std::string> folders;
    // Collects every enclosing folder, not just the nearest: "Plugins/my_tool/core.rb" gives
    // "Plugins" and "Plugins/my_tool". A parent thus stays open while the walk moves between its
    // sub-folders.
    for (std::size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      folders.push_back(name.substr(0, slash));
    }
    for (const std::string& folder : open) {
      if (std::find(folders.begin(), folders.end(), folder) == folders.end()) closed.insert(folder);
    }
    for (const std::string& folder : folders) {
      if (closed.count(folder)) return false;
    }
    open = folders;
  }
  return true;
}

// Compares a complete archive in both compression modes. The leading entries, the order of the
// trees and the JSON texts are fixed exactly; the files inside a tree are compared as a set and
// for contiguity, so their order within one folder may vary.
TEST(CreateBackup, ArchivesTheSelectedPartsInOrderWithExactTexts) {
  // Without a fixed zone the manifest's "created_at" would depend on the machine that runs the
  // test.
  ChinaStandardTime china;
  for (const bool compress : {false, true}) {
    SCOPED_TRACE(compress ? "deflate" : "stored");
    SketchUpFixture fixture;
    AddSampleEnvironment(fixture);
    ScopedTempDir out;
    Status created = CreateBackup(SampleRequest(out / "b.qvl", compress), fixture.locations(),
                                  RealFileSystem(), kNow);
    ASSERT_TRUE(created.ok()) << created.message();
    EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"b.qvl"});

    const auto archive = InspectZip(out / "b.qvl");
    const std::vector<std::string> names = archive.Names();
    // Has to stop the test when it fails, since the iterators three past the beginning would be
    // invalid for a shorter list.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"manifest.json", "qvl_private_prefs.json",
                                        "qvl_shared_prefs.json"}));
    // Each tree's files together, Plugins first, in depth-first order.
    const std::vector<std::string> trees(names.begin() + 3, names.end());
    // Whatever is neither a plugin nor a template ranks last with the styles. A stray entry from
    // elsewhere would pass the order check, but not the comparison of the names that follows.
    auto tree_rank = [](const std::string& name) {
      return name.starts_with("Plugins/") ? 0 : name.starts_with("Templates/") ? 1 : 2;
    };
    EXPECT_TRUE(std::is_sorted(trees.begin(), trees.end(),
                               [&](auto& a, auto& b) { return tree_rank(a) < tree_rank(b); }));
    EXPECT_TRUE(FoldersAreContiguous(trees));
    EXPECT_EQ(
        std::set<std::string>(trees.begin(), trees.end()),
        (std::set<std::string>{"Plugins/my_tool.rb", "Plugins/my_tool/core.rb",
                               "Plugins/my_tool/deep/er/data.bin", "Plugins/中文插件.rb",
                               "Plugins/su_sandbox_extra.rb", "Templates/Plan.skp", "Templates/Upper.SKP",
                               "Templates/sub/Nested.skp", "Styles/a.style", "Styles/b.STYLE"}));
    EXPECT_EQ(archive.Entry("Plugins/my_tool/deep/er/data.bin").content, "\x01\x02\x03");

    for (const auto& entry : archive.entries) {
      SCOPED_TRACE(entry.name);
      // These are values of the ZIP format: method 8 is deflate and 0 is stored, system 3 is Unix,
      // and the upper half of the external attributes holds the Unix mode, here a regular file
      // with 0644. Flag 0x800 marks a name stored as UTF-8, expected just for the one name that is
      // not ASCII.
      EXPECT_EQ(entry.method, compress ? 8 : 0);
      EXPECT_EQ(entry.create_system, 3);
      EXPECT_EQ(entry.create_version, 45);
      EXPECT_EQ(entry.external_attr, 0100644u << 16);
      EXPECT_EQ(entry.flag_bits, entry.name == "Plugins/中文插件.rb" ? 0x800 : 0);
      EXPECT_EQ(entry.date_time, (std::vector<int>{2024, 5, 1, 1, 30, 4}));  // UTC
      EXPECT_TRUE(entry.local_matches);
      EXPECT_TRUE(entry.read_ok);
    }

    // Compared as text, so key order, indentation and the missing final line break are fixed too.
    // "created_at" is kNow in local time, 01:30:04.5 plus eight hours, whereas the entries above
    // carry UTC. The full Windows path in the private preferences has become the bare name
    // "Plan.skp".
    EXPECT_EQ(archive.Entry("manifest.json").content,
              "{\n"
              "  \"created_at\": \"2024-05-01T09:30:04.500+08:00\",\n"
              "  \"creator\": \"Quorvel Sync\",\n"
              "  \"creator_version\": \"0.5.7\",\n"
              "  \"description\": \"办公室 \\\"A\\\"\",\n"
              "  \"payload\": {\n"
              "    \"default_template\": \"Plan.skp\",\n"
              "    \"env_count\": 4,\n"
              "    \"has_env\": true,\n"
              "    \"has_plugins\": true,\n"
              "    \"has_shortcuts\": true,\n"
              "    \"plugins_count\": 2,\n"
              "    \"shortcuts_count\": 1\n"
              "  },\n"
              "  \"su_version\": \"2024\",\n"
              "  \"version\": \"1.0\"\n"
              "}");
    // "su_sandbox" stays in the "Extensions" block although its files are not archived: the
    // built-in names are filtered from the folders, not from the preferences.
    EXPECT_EQ(archive.Entry("qvl_private_prefs.json").content,
              "{\n"
              "  \"This Computer Only\": {\n"
              "    \"Extensions\": {\n"
              "      \"my_tool\": 1,\n"
              "      \"su_sandbox\": 1\n"
              "    },\n"
              "    \"MyTool\": {\n"
              "      \"UILanguage\": \"\\\"zh-CN\\\"\"\n"
              "    }\n"
              "  }\n"
              "}");
    EXPECT_EQ(archive.Entry("qvl_shared_prefs.json").content,
              "{\n"
              "  \"Shared for All Computers\": {\n"
              "    \"Preferences\": {\n"
              "      \"AutoSave\": true,\n"
              "      \"MaxUndo\": 100\n"
              "    }\n"
              "  },\n"
              "  \"Windows Only\": {\n"
              "    \"Settings\": {\n"
              "      \"Num_Shortcuts\": 1,\n"
              "      \"Shortcut_1\": \"Ctrl+L selectLineTool:\"\n"
              "    }\n"
              "  }\n"
              "}");
  }
}

// The manifest says what the archive holds: a selected part whose sources
// are all missing is not claimed (a restore would otherwise empty the
// target's folders), and a backup that would hold none of the selection is
// refused before anything is written.
TEST(CreateBackup, HoldsWhatTheSelectionAndTheSourcesAllow) {
  const PartSelection kShortcutsOnly{false, true, false};
  const PartSelection kPluginsOnly{true, false, false};
  // Each row pairs a selection with sources that may be lacking. A part with folders is carried by
  // their mere existence, so an empty Plugins folder still counts, and so does one whose private
  // preferences do not read strictly because of the byte-order mark; that row only loses its
  // subset entry. With the Plugins folder gone, the same selection has nothing to carry and is
  // refused.
  struct Case {
    const char* name;
    PartSelection parts;
    std::string version;
    std::string private_preferences;
    bool remove_plugins;
    std::vector<std::string> expected;  // empty: refused
    PartSelection claimed;
  } cases[] = {
      {"shortcuts only", kShortcutsOnly, "2024", kPrivatePreferences, false,
       {"manifest.json", "qvl_shared_prefs.json"}, kShortcutsOnly},
      {"plugins only, empty Plugins folder", kPluginsOnly, "2024", kPrivatePreferences, false,
       {"manifest.json", "qvl_private_prefs.json"}, kPluginsOnly},
      {"plugins only, private preferences with a byte-order mark", kPluginsOnly, "2024",
       std::string("\xEF\xBB\xBF") + kPrivatePreferences, false, {"manifest.json"},
       kPluginsOnly},
      {"everything, no Plugins folder", kEverything, "2024", kPrivatePreferences, true,
       {"manifest.json", "qvl_shared_prefs.json", "Templates/Plan.skp"}, {false, true, true}},
      {"plugins only, no Plugins folder", kPluginsOnly, "2024", kPrivatePreferences, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SketchUpFixture fixture;
    fixture.AddVersion("2024", kSharedPreferences, c.private_preferences);
    fixture.AddRoamingFiles("2024", {{"Templates/Plan.skp", "plan"}});
    // The part is only missing when the folder itself is: an empty Plugins folder would still be
    // claimed, as the second row shows.
    if (c.remove_plugins) std::filesystem::remove_all(fixture.Roaming("2024") / "Plugins");
    ScopedTempDir out;
    BackupRequest request = SampleRequest(out / "b.qvl", false, c.parts);
    request.su_version = c.version;
    Status created = CreateBackup(request, fixture.locations(), RealFileSystem(), kNow);
    // No claimed flags are checked here, since there is no archive to read them from. The output
    // folder must be completely empty because the refusal comes before the temporary file is made.
    if (c.expected.empty()) {
      EXPECT_EQ(created.ok() ? "success" : created.message(),
                "SketchUp 2024 中没有所选的内容，未创建备份");
      EXPECT_TRUE(std::filesystem::is_empty(out.path()));
      continue;
    }
    ASSERT_TRUE(created.ok()) << created.message();

    const auto archive = InspectZip(out / "b.qvl");
    EXPECT_EQ(archive.Names(), c.expected);
    const Json manifest = *ParseJson(archive.Entry("manifest.json").content);
    const Json& payload = manifest["payload"];
    EXPECT_EQ(payload["has_plugins"], c.claimed.plugins);
    EXPECT_EQ(payload["has_shortcuts"], c.claimed.shortcuts);
    EXPECT_EQ(payload["has_env"], c.claimed.environment);
    // The request says 2, 1 and 4 in every row. A part that is not carried must report 0, even
    // though its figure was given.
    EXPECT_EQ(payload["plugins_count"], c.claimed.plugins ? 2 : 0);
    EXPECT_EQ(payload["shortcuts_count"], c.claimed.shortcuts ? 1 : 0);
    EXPECT_EQ(payload["env_count"], c.claimed.environment ? 4 : 0);
    EXPECT_EQ(manifest["su_version"], c.version);
    // The template's name belongs to the environment part. In the row without a Plugins folder it
    // is still expected, though the private file it comes from adds no subset entry there.
    EXPECT_EQ(payload.contains("default_template"), c.claimed.environment);
  }
}

// A preference file beyond even the limits for the user's own files cannot
// be carried: the backup fails naming it instead of leaving its part out.
// (A sparse file: its size is what is measured, before anything is read.)
TEST(CreateBackup, RefusesAPreferenceFileTooLargeToCarry) {
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  const std::filesystem::path preferences = fixture.Local("2024") / "PrivatePreferences.json";
  // One byte over the limit, the smallest size that must be refused. The text is no longer valid
  // JSON after this, so the expected message also shows that the size is judged before the
  // content; a file that merely fails to parse would not stop the backup.
  std::filesystem::resize_file(preferences, kOwnFileJsonLimits.text_size + 1);
  ScopedTempDir out;
  Status created = CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(),
                                RealFileSystem(), kNow);
  EXPECT_EQ(created.ok() ? "success" : created.message(),
            std::string(kPreferencesTooLargeText) + PathToUtf8(preferences) +
                ": JSON text larger than 1024 MiB");
  EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

// A version whose folders are gone (removed after it was picked, or never
// there) is refused before anything is written, and an earlier archive at
// the output stays.
TEST(CreateBackup, RefusesAVersionWhoseFolderIsGone) {
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  std::filesystem::remove_all(fixture.Roaming("2024"));
  ScopedTempDir out;
  MakeTree(out.path(), {{"b.qvl", "the earlier archive"}});
  // "2024" existed and was removed, "2030" never did; both must give the same answer, each with
  // its own path.
  for (const char* version : {"2024", "2030"}) {
    SCOPED_TRACE(version);
    BackupRequest request = SampleRequest(out / "b.qvl", true);
    request.su_version = version;
    Status created = CreateBackup(request, fixture.locations(), RealFileSystem(), kNow);
    EXPECT_EQ(created.ok() ? "success" : created.message(),
              std::string("找不到 SketchUp ") + version + " 的数据文件夹，未创建备份: " +
                  PathToUtf8(fixture.Roaming(version)));
    EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"b.qvl"});
    EXPECT_EQ(ReadFileBytes(out / "b.qvl"), "the earlier archive");
  }
}

// Built-in names are looked for in the whole path, including the folders above SketchUp's own.
// Here the user's folder is called "su_pcp", so every file lies below a built-in name and none is
// taken. The backup still succeeds, because the folders exist and their parts count as carried;
// the archive then holds only the manifest.
TEST(CreateBackup, LeavesOutEverythingBelowABuiltInNameAnywhereInThePath) {
  ScopedTempDir dir;
  const SketchUpLocations locations(dir / "users/su_pcp/Roaming", dir / "users/su_pcp/Local");
  MakeTree(dir / "users/su_pcp/Roaming/SketchUp/SketchUp 2024/SketchUp",
           {{"Plugins/my_tool.rb", "x"}, {"Templates/Plan.skp", "y"}, {"Styles/a.style", "z"}});
  Status created =
      CreateBackup(SampleRequest(dir / "b.qvl", false), locations, RealFileSystem(), kNow);
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_EQ(InspectZip(dir / "b.qvl").Names(), std::vector<std::string>{"manifest.json"});
}

// Writes the archive into the Plugins folder it is collecting from. While the folder is listed it
// holds both the previous "b.qvl" and the new temporary file, and both paths are excluded. An
// unrelated "other.qvl" is collected like any other file, so the exclusion goes by the path and
// not by the ending.
TEST(CreateBackup, NeverCollectsTheArchiveItWrites) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  const std::filesystem::path plugins = fixture.Roaming("2024") / "Plugins";
  MakeTree(plugins, {{"tool.rb", "t"}, {"b.qvl", "the previous archive"}, {"other.qvl", "o"}});
  if (testing::WhyLacking(Ability::kSymbolicLinks).empty()) {
    // The link is another name for the output, so comparing names alone would let the previous
    // archive in. The expected set is the same with or without the link, which is why a system
    // without links can still run the test.
    std::filesystem::create_symlink(plugins / "b.qvl", plugins / "link_to_archive.qvl");
  }

  Status created = CreateBackup(SampleRequest(plugins / "b.qvl", false, {true, false, false}),
                                fixture.locations(), RealFileSystem(), kNow);
  ASSERT_TRUE(created.ok()) << created.message();
  const auto names = InspectZip(plugins / "b.qvl").Names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"manifest.json", "qvl_private_prefs.json", "Plugins/tool.rb",
                                   "Plugins/other.qvl"}));
}

// A link to a file is archived with its target's content; a link to a
// folder is not followed.
TEST(CreateBackup, TakesALinkedFileAsItsTargetAndPassesOverALinkedFolder) {
  TIDEWELL_SKIP_WITHOUT(Ability::kSymbolicLinks);
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  const std::filesystem::path plugins = fixture.Roaming("2024") / "Plugins";
  MakeTree(plugins, {{"my_tool.rb", "require 'my_tool/core'"}, {"my_tool/core.rb", "core"}});
  std::filesystem::create_symlink(plugins / "my_tool.rb", plugins / "linked.rb");
  std::filesystem::create_symlink(plugins / "my_tool", plugins / "linked_folder");
  ScopedTempDir out;
  ASSERT_TRUE(CreateBackup(SampleRequest(out / "b.qvl", false, {true, false, false}),
                           fixture.locations(), RealFileSystem(), kNow)
                  .ok());
  const auto archive = InspectZip(out / "b.qvl");
  const auto names = archive.Names();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"manifest.json", "qvl_private_prefs.json", "Plugins/my_tool.rb",
                                   "Plugins/my_tool/core.rb", "Plugins/linked.rb"}));
  EXPECT_EQ(archive.Entry("Plugins/linked.rb").content, "require 'my_tool/core'");
}

// The first and the last counts a backup reports.
struct CountsRecorder : ProgressListener {
  // The post-increment makes only the first report count as `first`, while `last` is overwritten
  // every time. With a single report the two are equal.
  void OnProgress(const ProgressCounts& counts) override {
    if (reports++ == 0) first = counts;
    last = counts;
  }
  int reports = 0;
  ProgressCounts first, last;
};

// The files are listed before any is added, so the first report already has the final number of
// files and nothing done yet. The byte total is either summed from the listing or taken from the
// request unchanged.
TEST(CreateBackup, AWatchedBackupKnowsItsTotalsFromTheStartAndReachesThem) {
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  // Measured while listing; or taken from the statistics, which may count
  // otherwise (they leave links to files out).
  const struct {
    const char* name;
    std::optional<std::uint64_t> folder_bytes;
    // The measured total is 22 + 18 + 3 + 13 + 4 for the plugins, 4 + 5 + 6 for the templates and
    // 1 + 1 for the styles, 77 in all. The 13 bytes are those of the Chinese text, whose two
    // characters take three bytes each in UTF-8.
    std::uint64_t bytes_total;
  } cases[] = {{"measured", std::nullopt, 77}, {"from the statistics", 70, 70}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountsRecorder recorder;
    BackupRequest request = SampleRequest(fixture.dir() / "b.qvl", false);
    request.progress = &recorder;
    request.folder_bytes = c.folder_bytes;
    Status created = CreateBackup(request, fixture.locations(), RealFileSystem(), kNow);
    ASSERT_TRUE(created.ok()) << created.message();
    // my_tool.rb, core.rb, data.bin, 中文插件.rb, su_sandbox_extra.rb,
    // Plan.skp, Upper.SKP, Nested.skp, a.style, b.STYLE
    EXPECT_EQ(recorder.first.entries_total, 10u);
    EXPECT_EQ(recorder.first.bytes_total, c.bytes_total);
    EXPECT_EQ(recorder.first.entries_done, 0u);
    EXPECT_EQ(recorder.last.entries_done, 10u);
    // The bytes done are those really read, even when the given total was 70: a listener must
    // expect the count to pass the total it was told.
    EXPECT_EQ(recorder.last.bytes_done, 77u);
  }
}

// The replacement goes to the file the link points to. Renaming over the link itself would turn it
// into a plain file and leave the old archive in "real" untouched.
TEST(CreateBackup, ReplacesAnExistingArchiveThroughALink) {
  TIDEWELL_SKIP_WITHOUT(Ability::kSymbolicLinks);
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  ScopedTempDir out;
  MakeTree(out.path(), {{"real/b.qvl", "old"}});
  std::filesystem::create_symlink(out / "real/b.qvl", out / "b.qvl");
  ASSERT_TRUE(
      CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(), RealFileSystem(), kNow)
          .ok());
  EXPECT_TRUE(std::filesystem::is_symlink(out / "b.qvl"));
  EXPECT_EQ(InspectZip(out / "real/b.qvl").Names().front(), "manifest.json");
  EXPECT_EQ(FolderNames(out / "real"), std::vector<std::string>{"b.qvl"});
}

// Breaks one step at a time, from listing and reading the sources to writing, syncing, closing and
// renaming the archive. Whichever step fails, the earlier archive keeps its bytes and the
// temporary file is gone.
TEST(CreateBackup, AFailureLeavesTheEarlierArchiveAndNoTemporaryFile) {
  const std::string io_error = std::string("i/o error: ") + testing::kInjectedErrorText;
  // The failing file is named: the path is the walk's, separators and all.
  const auto cannot_read = [](const std::filesystem::path& file) {
    return kCannotReadFileText + PathToUtf8(file) + ": " + testing::kInjectedErrorText;
  };
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  const std::filesystem::path roaming = fixture.Roaming("2024");
  struct Case {
    const char* name;
    FileOperation operation;
    // A part of the path is enough to match. "/.qvl-" is how the name of the temporary file
    // begins, so those rows hit the archive being written and not the files it collects.
    const char* path_part;
    std::string expected;
  } cases[] = {
      {"unreadable plugin", FileOperation::kRead, "Plugins/my_tool/core.rb",
       cannot_read(roaming / "Plugins" / "my_tool" / "core.rb")},
      {"plugin that cannot be opened", FileOperation::kOpenForReading, "Plugins/中文插件.rb",
       cannot_read(roaming / "Plugins" / PathFromUtf8("中文插件.rb"))},
      {"unreadable template", FileOperation::kRead, "Templates/Plan.skp",
       cannot_read(roaming / "Templates" / "Plan.skp")},
      {"folder that cannot be listed", FileOperation::kListFolder, "Plugins/my_tool/deep",
       kUnlistedFolderText + PathToUtf8(roaming / "Plugins" / "my_tool" / "deep") + ": " +
           testing::kInjectedErrorText},
      {"Plugins that cannot be listed", FileOperation::kListFolder, "2024/SketchUp/Plugins",
       kUnlistedFolderText + PathToUtf8(roaming / "Plugins") + ": " + testing::kInjectedErrorText},
      {"archive refuses writes", FileOperation::kWrite, "/.qvl-", "写入压缩包失败: " + io_error},
      {"sync fails", FileOperation::kSync, "/.qvl-", "写入压缩包失败: " + io_error},
      {"close fails", FileOperation::kClose, "/.qvl-", "写入压缩包失败: " + io_error},
      {"rename fails", FileOperation::kRename, "/.qvl-", "写入压缩包失败: " + io_error},
  };
  for (const Case& c : cases) {
    for (const bool compress : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compress ? ", deflate" : ", stored"));
      // The output folder and the faulty file system are new for each run, so neither a leftover
      // file nor an injected failure reaches the next one.
      ScopedTempDir out;
      MakeTree(out.path(), {{"b.qvl", "the earlier archive"}});
      FaultyFileSystem file_system;
      file_system.FailOn(c.operation, c.path_part);

      Status created = CreateBackup(SampleRequest(out / "b.qvl", compress), fixture.locations(),
                                    file_system, kNow);
      // A backup that succeeds by mistake is compared as "success", so the report shows plainly
      // what happened.
      EXPECT_EQ(created.ok() ? "success" : created.message(), c.expected);
      EXPECT_EQ(ReadFileBytes(out / "b.qvl"), "the earlier archive");
      EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"b.qvl"});
    }
  }
}

// The folder's sync fails after the archive took the output's place: the
// answer says the archive is written (and an earlier file replaced), and
// that only its being on disk is unconfirmed.
TEST(CreateBackup, ASyncFailureAfterTheArchiveIsInPlaceSaysWhatIsTrue) {
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier archive" : "new file");
    ScopedTempDir out;
    if (earlier) MakeTree(out.path(), {{"b.qvl", "the earlier archive"}});
    FaultyFileSystem file_system;
    // The folder is synced after the rename, so this failure comes when the output has already
    // changed. That separates it from the rows of the test before, where the earlier archive could
    // still be kept.
    file_system.FailOn(FileOperation::kSyncFolder, GenericPathToUtf8(out.path()));
    Status created =
        CreateBackup(SampleRequest(out / "b.qvl", true), fixture.locations(), file_system, kNow);
    EXPECT_EQ(created.ok() ? "success" : created.message(),
              std::string("备份已写入，但系统未能确认它已保存到磁盘: ") + PathToUtf8(out / "b.qvl") +
                  (earlier ? "（原有的同名文件已被替换）" : "") + ": " +
                  testing::kInjectedErrorText);
    EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"b.qvl"});
    // Reads an entry back in full: despite the failure reported, the archive in place has to be
    // complete.
    EXPECT_TRUE(InspectZip(out / "b.qvl").Entry("Plugins/my_tool.rb").read_ok);
  }
}

// A folder the user may not read is left out with what lies beneath it, and
// so is one removed during the walk; the rest of the tree is still taken.
TEST(CreateBackup, LeavesOutFoldersTheUserMayNotReadOrThatVanished) {
  SketchUpFixture fixture;
  AddSampleEnvironment(fixture);
  const std::string denied = SystemErrorText(std::make_error_code(std::errc::permission_denied));
  const std::string gone =
      SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory));
  struct Case {
    const char* name;
    const char* path_part;
    std::string text;
    ErrorKind kind;
    std::vector<std::string> left_out;
  } cases[] = {
      {"sub-folder without access", "Plugins/my_tool", denied, ErrorKind::kDenied,
       {"Plugins/my_tool/core.rb", "Plugins/my_tool/deep/er/data.bin"}},
      {"sub-folder removed meanwhile", "my_tool/deep", gone, ErrorKind::kNotFound,
       {"Plugins/my_tool/deep/er/data.bin"}},
      {"Templates without access", "SketchUp/Templates", denied, ErrorKind::kDenied,
       {"Templates/Plan.skp", "Templates/Upper.SKP", "Templates/sub/Nested.skp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir out;
    FaultyFileSystem file_system;
    // The error kind makes the difference. A listing failure without it stops the whole backup, as
    // the test of failures shows for "Plugins/my_tool/deep"; with kDenied or kNotFound the same
    // folder is only left out.
    file_system.FailOn(FileOperation::kListFolder, c.path_part, c.text, -1, c.kind);
    Status created =
        CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(), file_system, kNow);
    ASSERT_TRUE(created.ok()) << created.message();
    const std::vector<std::string> names = InspectZip(out / "b.qvl").Names();
    for (const std::string& name : c.left_out) {
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    }
    // "Plugins/my_tool.rb" is kept even in the row that denies "Plugins/my_tool", since the
    // failure concerns listing that folder and not the file beside it.
    for (const char* kept : {"Plugins/my_tool.rb", "Plugins/中文插件.rb", "Styles/a.style"}) {
      EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1) << kept;
    }
  }
}

// FIFOs where SketchUp's files or plugins belong would make reading wait
// for ever: they are passed over as unreadable.
TEST(CreateBackup, FifosNeverHoldTheBackupUp) {
  TIDEWELL_SKIP_WITHOUT(Ability::kFifos);
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  fixture.AddRoamingFiles("2024", {{"Plugins/tool.rb", "t"}});
  for (const auto& fifo : {fixture.Roaming("2024") / "SharedPreferences.json",
                           fixture.Local("2024") / "PrivatePreferences.json",
                           fixture.Roaming("2024") / "Plugins/pipe.rb"}) {
    // The name has to be free before the FIFO is made. For "pipe.rb", which was never there,
    // removing does nothing and is no error.
    std::filesystem::remove(fifo);
    ASSERT_TRUE(testing::MakeFifo(fifo));
  }
  ScopedTempDir out;
  Status created = CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(),
                                RealFileSystem(), kNow);
  ASSERT_TRUE(created.ok()) << created.message();
  // Neither subset entry is present, because a preference file that cannot be read adds none, and
  // the plugin pipe is missing from the tree without failing the backup.
  EXPECT_EQ(InspectZip(out / "b.qvl").Names(),
            (std::vector<std::string>{"manifest.json", "Plugins/tool.rb"}));
}

// A name with "\\" would become folders (or "..") when restored, and one that
// is not UTF-8 could only be stored altered, perhaps as another file's name;
// one that ends with a dot or a blank Windows cannot open or restore under
// that name. The backup stops and names the file (or folder), and the
// earlier archive stays.
TEST(CreateBackup, RefusesFileNamesNoEntryNameCanCarry) {
  struct Case {
    std::string name;   // below Plugins
    // Differs from `name` just for "tool./main.rb", where the folder is at fault and is named
    // itself. For the folder "dir\\" the message names the file below it.
    std::string named;  // the part of it the message names
    const char* text;
    bool byte_names;  // needs a system whose names are bytes
  } cases[] = {
      {"..\\evil.rb", "..\\evil.rb", kUnfaithfulNameText, true},
      {"a\\b.rb", "a\\b.rb", kUnfaithfulNameText, true},
      {"caf\xE9.rb", "caf\xE9.rb", kUnfaithfulNameText, true},
      {"dir\\/x.rb", "dir\\/x.rb", kUnfaithfulNameText, true},
      {"notes.", "notes.", kTrailingDotNameText, false},
      {"blank.rb ", "blank.rb ", kTrailingDotNameText, false},
      {"tool./main.rb", "tool.", kTrailingDotNameText, false},
  };
  const bool byte_names = testing::WhyLacking(Ability::kByteNames).empty();
  for (const Case& c : cases) {
    if (c.byte_names && !byte_names) continue;
    SCOPED_TRACE(c.name);
    SketchUpFixture fixture;
    fixture.AddVersion("2024");
    fixture.AddRoamingFiles("2024", {{"Plugins/tool.rb", "t"}});
    const std::filesystem::path plugins = fixture.Roaming("2024") / "Plugins";
    // Windows normally drops a trailing dot or blank from a path, so the odd names are made below
    // a literal path to reach the disk as written.
    MakeTree(testing::LiteralPath(plugins), {{c.name, "odd"}});
    ScopedTempDir out;
    MakeTree(out.path(), {{"b.qvl", "the earlier archive"}});
    Status created = CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(),
                                  RealFileSystem(), kNow);
    // The byte 0xE9 alone is not valid UTF-8, so the message carries a replacement in its place;
    // the expected text goes through the same conversion.
    EXPECT_EQ(created.ok() ? "success" : created.message(),
              c.text + ReplaceInvalidUtf8(PathToUtf8(plugins / PathFromUtf8(c.named))));
    EXPECT_EQ(ReadFileBytes(out / "b.qvl"), "the earlier archive");
    EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"b.qvl"});
  }
}

// A write-protected archive is not replaced, as a read-only file on Windows
// cannot be; a FIFO or device given as the output stays what it is.
TEST(CreateBackup, RefusesOutputsThatMustNotBeReplaced) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  ScopedTempDir out;
  MakeTree(out.path(), {{"protected.qvl", "kept"}});
  std::filesystem::permissions(out / "protected.qvl", std::filesystem::perms::owner_read);
  struct Case {
    std::filesystem::path output;
    std::string expected;
  };
  std::vector<Case> cases = {
      {out / "protected.qvl", SystemErrorText(std::make_error_code(std::errc::permission_denied))},
      {testing::DevicePath(), kNotRegularFileText},
  };
  // What the folder must still hold at the end. "fifo.qvl" is put in front to keep the names in
  // alphabetical order, and is added only where a FIFO could be made.
  std::vector<std::string> left = {"protected.qvl"};
  if (testing::MakeFifo(out / "fifo.qvl")) {
    cases.push_back({out / "fifo.qvl", kNotRegularFileText});
    left.insert(left.begin(), "fifo.qvl");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(PathToUtf8(c.output));
    EXPECT_EQ(CreateBackup(SampleRequest(c.output, false), fixture.locations(), RealFileSystem(),
                           kNow)
                  .message(),
              c.expected);
  }
  EXPECT_EQ(ReadFileBytes(out / "protected.qvl"), "kept");
  EXPECT_EQ(FolderNames(out.path()), left);
  // Two names mean that the FIFO was made. Its name alone would not prove enough: a regular
  // archive could have taken its place.
  if (left.size() == 2) {
    EXPECT_TRUE(std::filesystem::is_fifo(out / "fifo.qvl"));
  }
}

// A killed backup leaves its temporary file; the next one into the same
// folder clears it away.
TEST(CreateBackup, ClearsTemporariesOfKilledBackups) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  ScopedTempDir out;
  // "keep.tmp" shares the ending but not the ".qvl-" beginning, so the clean-up must leave it
  // alone.
  MakeTree(out.path(), {{".qvl-00000000deadbeef.tmp", "half an archive"}, {"keep.tmp", "k"}});
  // Dated five minutes back so that it is plainly a leftover. It is not locked either, unlike the
  // temporary file of a running backup, which CreateBackup locks while it writes.
  std::filesystem::last_write_time(out / ".qvl-00000000deadbeef.tmp",
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::minutes(5));
  ASSERT_TRUE(CreateBackup(SampleRequest(out / "b.qvl", false), fixture.locations(),
                           RealFileSystem(), kNow)
                  .ok());
  EXPECT_EQ(FolderNames(out.path()), (std::vector<std::string>{"b.qvl", "keep.tmp"}));
}

// Covers an output that cannot be written to and a data folder that cannot be located. The base
// folders are checked first, Roaming before Local, so each of the last two rows gets its own
// message although its output path is fine.
TEST(CreateBackup, RefusesBeforeWritingAnything) {
  SketchUpFixture fixture;
  fixture.AddVersion("2024");
  ScopedTempDir out;
  MakeTree(out.path(), {{"folder.qvl/", ""}});
  struct Case {
    const char* name;
    SketchUpLocations locations;
    std::filesystem::path output;
    std::string expected;
  } cases[] = {
      {"output folder missing", fixture.locations(), out / "missing/b.qvl",
       testing::MissingFolderText()},
      {"output is a folder", fixture.locations(), out / "folder.qvl",
       SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
      {"empty output path", fixture.locations(), "",
       SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))},
      {"no roaming base", SketchUpLocations(std::nullopt, fixture.localappdata()), out / "b.qvl",
       "无法找到系统 Roaming 目录"},
      {"no local base", SketchUpLocations(fixture.appdata(), std::nullopt), out / "b.qvl",
       "无法找到系统 Local 目录"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupRequest request = SampleRequest(c.output, false);
    request.output_path = PathToUtf8(c.output);
    EXPECT_EQ(CreateBackup(request, c.locations, RealFileSystem(), kNow).message(), c.expected);
    EXPECT_EQ(FolderNames(out.path()), std::vector<std::string>{"folder.qvl"});
    // Looks inside as well: a temporary file placed in the folder given as the output would not
    // show in the listing above.
    EXPECT_TRUE(std::filesystem::is_empty(out / "folder.qvl"));
  }
}

}  // namespace
}  // namespace tidewell
