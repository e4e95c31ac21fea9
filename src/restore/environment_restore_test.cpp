/*
 * Runs whole restores against a throwaway SketchUp data folder and compares the folders and
 * preference files on disk with what should be there afterwards. RestoreTarget builds the
 * installed version and a separate archive folder, FullArchive supplies the archive's entries, and
 * a test varies one or the other, restores, and reads the result back. Restore and RestoreFile
 * send their file operations through the target's FaultyFileSystem, so an injected failure or its
 * log carries over from one call to the next on the same target. Tests of failures snapshot the
 * tree, restore, and expect the identical snapshot; anything the arrangement itself writes
 * therefore has to be on disk before the snapshot is taken.
 */
#include "restore/environment_restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "base/json.h"
#include "base/path_text.h"
#include "environment/builtin_extensions.h"
#include "platform/system_error.h"
#include "restore/restore_history.h"
#include "restore/restore_journal.h"
#include "restore/restore_session.h"
#include "support/faulty_file_system.h"
#include "support/file_attributes.h"
#include "support/restore_swapped_archive.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ScopedTempDir;
using testing::SketchUpFixture;
using testing::SnapshotTree;
using testing::ZipEntrySpec;

// The preference key DefaultTemplate24 that the tests look up belongs to this version, so a
// different version here means changing those expectations too.
constexpr char kVersion[] = "2024";
// Chosen so that a merge shows both of its behaviours. The archive's Extensions block replaces
// this one whole, so "old" disappears, while Lang is merged key by key: Language goes from "en" to
// "zh-CN" and Units, which the archive lacks, stays 2.
constexpr char kTargetPrivate[] =
    R"({"This Computer Only":{"Extensions":{"old":1},"Lang":{"Language":"en","Units":2}}})";
// Starts with a UTF-8 byte order mark and ends with a trailing comma, both of which strict JSON
// parsing would reject, so each successful restore that merges it also proves the lenient reading.
// The archive has no timestamp, which makes that key the check that unrelated content survives.
constexpr char kTargetShared[] =
    "\xEF\xBB\xBF{\"Shared for All Computers\":{\"Preferences\":{\"AutoSave\":true}},"
    "\"Windows Only\":{\"Settings\":{\"Num_Shortcuts\":0}},\"timestamp\":1,}";
// There is no flag for shortcuts: that part follows the request alone, which is why a restore with
// an unusable manifest still changes the shared file.
constexpr char kFullManifest[] =
    R"({"payload":{"default_template":"Plan.skp","has_env":true,"has_plugins":true}})";

// The manifest has to stay the first entry, since tests erase entries.begin() or damage entries[0]
// to reach it. Each of the three trees has at least one file, and some entries are deflated while
// others use the spec's default method, so one restore goes through both kinds.
std::vector<ZipEntrySpec> FullArchive(std::string manifest = kFullManifest) {
  return {
      {"manifest.json", manifest},
      {"qvl_private_prefs.json",
       R"({"This Computer Only":{"Extensions":{"new":1},"Lang":{"Language":"zh-CN"}}})"},
      {"qvl_shared_prefs.json",
       R"({"Shared for All Computers":{"Preferences":{"AutoSave":false}},)"
       R"("Windows Only":{"Settings":{"Num_Shortcuts":1}}})",
       testing::kDeflate},
      {"Plugins/a.rb", "a", testing::kDeflate},
      {"Plugins/a/b.rb", "b"},
      {"Templates/Plan.skp", "plan"},
      {"Styles/s.style", "style"},
      {"README.txt", "outside every tree"},
  };
}

using Tree = std::vector<std::pair<std::string, std::string>>;

// SketchUp's own extension in every target's Plugins; no backup carries it.
const Tree::value_type kBuiltInFolder{"su_dynamiccomponents/", ""};
// The content has to match what the RestoreTarget constructor writes for x.rb. An archive's copy
// with other content would then show up as a difference in the tree comparison.
const Tree::value_type kBuiltInFile{"su_dynamiccomponents/x.rb", "builtin"};

// A SketchUp 2024 with old plugins, templates, styles and preference files to
// restore into, and the archive folder.
class RestoreTarget {
 public:
  // Each tree gets one file the archive lacks, so a folder that was replaced can be told from one
  // that was only added to: Old.skp next to Plan.skp would mean that nothing was taken away.
  RestoreTarget() {
    sketchup_.AddVersion(kVersion, kTargetShared, kTargetPrivate);
    sketchup_.AddRoamingFiles(kVersion, {{"Plugins/old.rb", "old"},
                                         {"Plugins/su_dynamiccomponents/x.rb", "builtin"},
                                         {"Templates/Old.skp", "old"},
                                         {"Styles/old.style", "old"}});
  }

  // Plugins, Templates, Styles and the shared preference file lie here; the private preference
  // file lies under the Local folder instead.
  std::filesystem::path Roaming() const { return sketchup_.Roaming(kVersion); }
  std::filesystem::path PrivateFile() const {
    // The parent of this file is also where the restore keeps its lock file, so tests reach
    // qvl_restore.lock through PrivateFile().parent_path().
    return sketchup_.Local(kVersion) / "PrivatePreferences.json";
  }
  std::filesystem::path SharedFile() const { return Roaming() / "SharedPreferences.json"; }
  // Everything a restore could touch, set-aside folders included.
  Tree Everything() const { return SnapshotTree(sketchup_.dir().path()); }
  // The five items a restore may change, by name.
  std::map<std::string, Tree> Items() const {
    // The two preference files are wrapped as trees with a single unnamed entry, so that folders
    // and files can share one map type and one comparison. Files are compared by their bytes, so a
    // rewrite with equal JSON but other formatting counts as a change.
    return {{"Plugins", SnapshotTree(Roaming() / "Plugins")},
            {"Templates", SnapshotTree(Roaming() / "Templates")},
            {"Styles", SnapshotTree(Roaming() / "Styles")},
            {"Private", {{"", testing::ReadFileBytes(PrivateFile())}}},
            {"Shared", {{"", testing::ReadFileBytes(SharedFile())}}}};
  }

  // The three switches are, in order, plugins, shortcuts and environment (templates, styles and
  // their preferences). They are plain bools, so swapped arguments compile without complaint.
  Result<std::string> Restore(const std::vector<ZipEntrySpec>& entries, bool plugins = true,
                              bool shortcuts = true, bool environment = true) {
    // The archive goes into its own temporary folder, outside the one Everything() walks;
    // otherwise writing it would itself look like a change made by the restore.
    testing::WriteZip(archive_dir_ / "a.qvl", entries);
    return RestoreFile(archive_dir_ / "a.qvl", plugins, shortcuts, environment);
  }
  // For an archive that is already on disk, or deliberately is not: nothing is written here, so a
  // test can pass the path of a missing or damaged file.
  Result<std::string> RestoreFile(const std::filesystem::path& archive, bool plugins = true,
                                  bool shortcuts = true, bool environment = true) {
    // The services are built anew for each call but use the same file_system member. A failure
    // that is to happen twice can therefore hit this restore and then a later recovery.
    RestoreServices services{file_system, RealProcessRunner(), ""};
    return ExecuteRestore({archive, kVersion, plugins, shortcuts, environment},
                          sketchup_.locations(), services);
  }

  // How many restore history entries the version keeps (0: the old
  // content is deleted at the commit point).
  void KeepHistory(int entries) {
    // Goes through the real file system, so this write neither uses up an injected failure nor
    // appears in the attempt log. The ASSERT leaves only this helper when it fails; the calling
    // test carries on.
    ASSERT_TRUE(SetHistoryEntriesToKeep(RealFileSystem(), sketchup_.Local(kVersion), entries).ok());
  }

  SketchUpFixture& sketchup() { return sketchup_; }
  const std::filesystem::path& archive_dir() const { return archive_dir_.path(); }
  // Public so that a test can inject failures before a restore and read the log after it, and can
  // pass the same object to PlanRestore and RecoverInterruptedRestores.
  FaultyFileSystem file_system;

 private:
  SketchUpFixture sketchup_;
  ScopedTempDir archive_dir_;
};

// The names of the items whose content differs, in a fixed order.
std::string ChangedItems(const std::map<std::string, Tree>& before,
                         const std::map<std::string, Tree>& after) {
  // Names are joined with single spaces and without a leading one: if just Plugins and the private
  // file differ, the result is "Plugins Private". No difference gives an empty string.
  std::string changed;
  for (const char* name : {"Plugins", "Templates", "Styles", "Private", "Shared"}) {
    // Uses at(), which throws for a name that is not in the map, so a renamed item in Items()
    // fails loudly instead of comparing two empty trees as equal.
    if (before.at(name) != after.at(name))
      changed += (changed.empty() ? "" : " ") + std::string(name);
  }
  return changed;
}

// The plain successful case: folders are exchanged as a whole, preferences are merged, and no
// set-aside folder stays behind.
TEST(EnvironmentRestore, ReplacesFoldersAndMergesPreferences) {
  RestoreTarget target;
  auto answer = target.Restore(FullArchive());
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(*answer, "环境部署完毕");
  const std::filesystem::path roaming = target.Roaming();
  // old.rb is gone because Plugins is replaced, not added to, while su_dynamiccomponents comes
  // from the old folder and not from the archive.
  EXPECT_EQ(SnapshotTree(roaming / "Plugins"),
            (Tree{{"a.rb", "a"}, {"a/", ""}, {"a/b.rb", "b"}, kBuiltInFolder, kBuiltInFile}));
  EXPECT_EQ(SnapshotTree(roaming / "Templates"), (Tree{{"Plan.skp", "plan"}}));
  EXPECT_EQ(SnapshotTree(roaming / "Styles"), (Tree{{"s.style", "style"}}));
  // README.txt is in none of the three trees, so it must not be written anywhere beside them.
  EXPECT_FALSE(std::filesystem::exists(roaming / "README.txt"));
  for (const char* name : {"Plugins_qvlbak_temp", "Templates_qvlbak_temp", "Styles_qvlbak_temp"}) {
    EXPECT_FALSE(std::filesystem::exists(roaming / name)) << name;
  }
  // The default template's path is written with "/" on every system.
  Json expected = Json::parse(
      R"({"This Computer Only":{"Extensions":{"new":1},"Lang":{"Language":"zh-CN","Units":2}}})");
  // Neither the target nor the archive has a Preferences block in the private file. It is created
  // from the manifest's default_template joined to the folder the templates were restored into.
  expected["This Computer Only"]["Preferences"]["DefaultTemplate24"] =
      GenericPathToUtf8(roaming) + "/Templates/Plan.skp";
  // Compares text, not parsed JSON: a merged file is expected in the canonical form, whatever
  // layout the target's file had before.
  EXPECT_EQ(testing::ReadFileBytes(target.PrivateFile()), CanonicalJsonText(expected));
  // The byte order mark and the trailing comma are gone after the rewrite, timestamp is kept,
  // AutoSave turned from true to false and Num_Shortcuts from 0 to 1.
  EXPECT_EQ(testing::ReadFileBytes(target.SharedFile()),
            CanonicalJsonText(
                Json::parse(R"({"Shared for All Computers":{"Preferences":{"AutoSave":false}},)"
                            R"("Windows Only":{"Settings":{"Num_Shortcuts":1}},"timestamp":1})")));
}

// The totals when the first byte is written, and the last counts.
struct ProgressRecorder : ProgressListener {
  void OnProgress(const ProgressCounts& counts) override {
    // Latches on the first report that shows any work done. Reports before that, with both done
    // counts at zero, may still have unfinished totals, and later ones must not overwrite
    // at_start.
    if (!working && (counts.bytes_done > 0 || counts.entries_done > 0)) {
      working = true;
      at_start = counts;
    }
    // Overwritten by each report, so after the restore it holds the final one.
    last = counts;
  }
  bool working = false;
  ProgressCounts at_start, last;
};

// Totals must cover just the files that will be written. A total that counted skipped entries
// would never be reached, and one that grew during the restore would differ between at_start and
// the expected number.
TEST(EnvironmentRestore, AWatchedRestoreKnowsItsTotalsBeforeTheFirstWriteAndReachesThem) {
  std::vector<ZipEntrySpec> entries = FullArchive();
  // Three entries that test the counting: a folder entry adds no file, notes.txt is not something
  // the Templates tree restores, and t.STYLE does count because the extension is matched without
  // regard to case.
  entries.push_back({"Plugins/empty/", ""});
  entries.push_back({"Templates/notes.txt", "not a template"});
  entries.push_back({"Styles/sub/t.STYLE", "tt"});
  // With everything selected the files are a.rb (1 byte), a/b.rb (1), Plan.skp (4), s.style (5)
  // and t.STYLE (2): 5 files, 13 bytes. With plugins only, a.rb and a/b.rb give 2 files and 2
  // bytes. The manifest and the preference entries are not counted in either case.
  const struct {
    const char* name;
    bool environment;
    std::uint64_t files, bytes;
  } cases[] = {{"everything", true, 5, 13}, {"plugins only", false, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    testing::WriteZip(target.archive_dir() / "a.qvl", entries);
    ProgressRecorder recorder;
    RestoreServices services{target.file_system, RealProcessRunner(), ""};
    // Calls ExecuteRestore directly because the Restore helpers have no way to pass a progress
    // listener in the request.
    auto answer = ExecuteRestore(
        {target.archive_dir() / "a.qvl", kVersion, true, true, c.environment, &recorder},
        target.sketchup().locations(), services);
    ASSERT_TRUE(answer.ok()) << answer.message();
    // The totals seen with the first sign of work must already be the final ones, and the last
    // report must reach them exactly.
    EXPECT_EQ(recorder.at_start.entries_total, c.files);
    EXPECT_EQ(recorder.at_start.bytes_total, c.bytes);
    EXPECT_EQ(recorder.last.entries_done, c.files);
    EXPECT_EQ(recorder.last.bytes_done, c.bytes);
  }
}

// A part is restored only if the request asks for it and, for plugins and environment, the
// manifest also says so with a real boolean true. A manifest flag alone selects nothing, as the
// row with all switches off shows.
TEST(EnvironmentRestore, ManifestSwitchesPartsOffButNeverOn) {
  struct Case {
    std::string name;
    std::optional<std::string> manifest;  // nothing: no manifest entry
    bool plugins, shortcuts, environment;
    std::string changed;
  };
  // Restoring plugins also changes the private file, through its Extensions block, and the
  // environment touches both preference files. In the row with odd flag types, "true" as a string
  // and 1 as a number both count as off, so nothing changes. With a damaged or absent manifest
  // plugins and environment are off, and the requested shortcuts alone change the shared file.
  const Case cases[] = {
      {"everything", kFullManifest, true, true, true, "Plugins Templates Styles Private Shared"},
      {"all switches off", kFullManifest, false, false, false, ""},
      {"plugins only", kFullManifest, true, false, false, "Plugins Private"},
      {"shortcuts only", kFullManifest, false, true, false, "Shared"},
      {"environment only", kFullManifest, false, false, true, "Templates Styles Private Shared"},
      {"has_plugins false", R"({"payload":{"has_plugins":false,"has_env":true}})", true, false,
       false, ""},
      {"flags that are not booleans", R"({"payload":{"has_plugins":"true","has_env":1}})", true,
       false, true, ""},
      {"manifest read leniently", "\xEF\xBB\xBF{\"payload\":{\"has_plugins\":true,}}", true, false,
       false, "Plugins Private"},
      {"damaged manifest", "{\"payload\":", true, true, true, "Shared"},
      {"no manifest", std::nullopt, true, true, true, "Shared"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    // An absent manifest first becomes an entry with empty text, because FullArchive needs some
    // content for it; the next line then removes that entry, so the archive truly has no manifest.
    std::vector<ZipEntrySpec> entries = FullArchive(c.manifest.value_or(""));
    if (!c.manifest) entries.erase(entries.begin());
    const auto before = target.Items();
    // The answer is the same success text even when the manifest or the request leaves nothing to
    // restore: an empty selection is not an error.
    EXPECT_EQ(target.Restore(entries, c.plugins, c.shortcuts, c.environment).value(),
              "环境部署完毕");
    EXPECT_EQ(ChangedItems(before, target.Items()), c.changed);
  }
}

// The manifest claims plugins but the archive has no Plugins entry. The target's own plugins are
// still replaced, by nothing: old.rb goes, and the folder remains with only SketchUp's extension
// in it.
TEST(EnvironmentRestore, EmptyTreeLeavesAnEmptyFolder) {
  RestoreTarget target;
  ASSERT_TRUE(target.Restore({{"manifest.json", kFullManifest}}, true, false, false).ok());
  EXPECT_TRUE(std::filesystem::is_directory(target.Roaming() / "Plugins"));
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"), (Tree{kBuiltInFolder, kBuiltInFile}));
  EXPECT_FALSE(std::filesystem::exists(target.Roaming() / "Plugins_qvlbak_temp"));
}

// Ownership goes by the extension's name, not by single files. The archive's x.rb does not replace
// the target's copy, and its y.rb, which the target lacks, is not added to the extension's folder
// either.
TEST(EnvironmentRestore, SketchUpsOwnExtensionsSurviveWhateverTheArchiveHolds) {
  RestoreTarget target;
  // Written in mixed case, and a loader file instead of a folder, so that both forms of a built-in
  // extension are covered.
  target.sketchup().AddRoamingFiles(kVersion, {{"Plugins/SU_Sandbox.rb", "own loader"}});
  ASSERT_TRUE(target
                  .Restore({{"manifest.json", kFullManifest},
                            {"Plugins/a.rb", "a"},
                            {"Plugins/su_dynamiccomponents/x.rb", "foreign"},
                            {"Plugins/su_dynamiccomponents/y.rb", "foreign"}},
                           true, false, false)
                  .ok());
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"),
            (Tree{{"SU_Sandbox.rb", "own loader"}, {"a.rb", "a"}, kBuiltInFolder, kBuiltInFile}));
}

// Walks the whole list of built-in extensions, so a name added to kBuiltInExtensions is covered
// without a change here.
TEST(EnvironmentRestore, EveryListedBuiltInExtensionSurvivesInAnyCase) {
  RestoreTarget target;
  std::vector<testing::FileSpec> own;
  for (const std::string_view listed : kBuiltInExtensions) {
    std::string upper(listed);
    // The cast to unsigned char is required: std::toupper has undefined behaviour for a negative
    // char value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Each listed name appears twice, as an upper-case loader file and as a folder in the listed
    // spelling, so both the matching of case and the handling of ".rb" are exercised for it.
    own.push_back({"Plugins/" + upper + ".rb", "loader"});
    own.push_back({"Plugins/" + std::string(listed) + "/main.rb", "own"});
  }
  target.sketchup().AddRoamingFiles(kVersion, own);
  // The expectation is derived from the folder as it was: everything stays except old.rb, and a.rb
  // joins. The result has to be taken before the restore, since afterwards there is nothing
  // independent to compare with.
  auto expected = SnapshotTree(target.Roaming() / "Plugins");
  std::erase(expected, Tree::value_type{"old.rb", "old"});
  expected.push_back({"a.rb", "a"});
  // Appending a.rb breaks the snapshot's order, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());

  ASSERT_TRUE(target.Restore({{"manifest.json", kFullManifest}, {"Plugins/a.rb", "a"}}, true,
                             false, false)
                  .ok());
  auto after = SnapshotTree(target.Roaming() / "Plugins");
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, expected);
}

// Two outcomes are allowed for an odd name: it is dropped, or what follows its "Plugins" folder is
// written inside the target's Plugins. Nothing may land anywhere else.
TEST(EnvironmentRestore, HostileEntryNamesNeverWriteOutsideTheTree) {
  RestoreTarget target;
  // With no history the replaced content is deleted instead of being kept on disk. The call comes
  // before the snapshot because the setting is itself stored below the folder being compared.
  target.KeepHistory(0);
  // The three evil.rb names climb out of Plugins and are dropped, as is the name with a NUL in it.
  // Its length is given as 15 (8 for "Plugins/", 3 for "nul", 1 for the NUL, 3 for ".rb"), since a
  // plain literal would end at the NUL. Leading "..", "/", drive and server parts are cut off,
  // "a/../b.rb" becomes b.rb, and the invalid byte becomes U+FFFD.
  std::vector<ZipEntrySpec> entries = {
      {"manifest.json", kFullManifest},
      {"Plugins/../../evil.rb", "x"},
      {"Plugins/../../../../../../tmp/evil.rb", "x"},
      {"Plugins\\..\\..\\evil.rb", "x"},
      {"../Plugins/up.rb", "up"},
      {"/Plugins/root.rb", "root"},
      {"C:\\Plugins\\drive.rb", "drive"},
      {"\\\\server\\share\\Plugins\\unc.rb", "unc"},
      {"Plugins/a/../b.rb", "b"},
      {"Plugins/\xff.rb", "bad utf-8"},
      {std::string("Plugins/nul\0.rb", 15), "nul"},
      {"Plugins/dir/", ""},
  };
  const Tree outside_before = target.Everything();
  ASSERT_TRUE(target.Restore(entries, true, false, false).ok());
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"), (Tree{{"b.rb", "b"},
                                                              {"dir/", ""},
                                                              {"drive.rb", "drive"},
                                                              {"root.rb", "root"},
                                                              kBuiltInFolder,
                                                              kBuiltInFile,
                                                              {"unc.rb", "unc"},
                                                              {"up.rb", "up"},
                                                              {"\xEF\xBF\xBD.rb", "bad utf-8"}}));
  // Apart from Plugins, nothing anywhere changed.
  Tree outside_after = target.Everything();
  // Snapshot names of folders end in "/", so this pattern removes the Plugins folder's own entry
  // along with its content. Both trees are filtered in the same way, which leaves everything the
  // restore had no reason to touch, the preference files included.
  std::erase_if(outside_after, [](const auto& entry) {
    return entry.first.find("/Plugins/") != std::string::npos;
  });
  Tree expected = outside_before;
  std::erase_if(expected, [](const auto& entry) {
    return entry.first.find("/Plugins/") != std::string::npos;
  });
  EXPECT_EQ(outside_after, expected);
  // The snapshot sees only the fixture's folder. An entry that climbed all the way to the root
  // would escape it, so that place is checked by its absolute path.
  EXPECT_FALSE(std::filesystem::exists("/tmp/evil.rb"));
}

// Points the version's templates and styles locations at folders of the
// user's own.
void UseCustomLocations(RestoreTarget& target, const std::string& templates,
                        const std::string& styles) {
  // Starts from an empty document and overwrites the private file, so the Extensions and Lang
  // blocks of kTargetPrivate are gone in tests that use this. The restore finds its template and
  // style folders through these two settings of the target, not through the archive.
  Json private_preferences;
  private_preferences["This Computer Only"]["File Locations"] = {{"Templates", templates},
                                                                  {"Styles", styles}};
  testing::MakeTree(target.PrivateFile().parent_path(),
                    {{"PrivatePreferences.json", private_preferences.dump()}});
}

// A folder the user chose is filled, not replaced: the archive's files are added or overwrite
// those of the same name, and other files stay even if they are templates or styles. In SketchUp's
// default folder mine.skp would have been removed, as Old.skp is.
TEST(EnvironmentRestore, CustomFoldersGainTheArchivesFilesAndKeepEverythingElse) {
  RestoreTarget target;
  ScopedTempDir work;
  testing::MakeTree(work.path(), {{"MyTemplates/mine.skp", "mine"},
                                  {"MyTemplates/Plan.skp", "older plan"},
                                  {"MyTemplates/projects/2023/villa.skp", "villa"},
                                  {"MyStyles/mine.style", "mine"}});
  // One location ends with a slash and the other does not. Both spellings have to work, and the
  // default template's path must not get a doubled slash from the first.
  UseCustomLocations(target, PathToUtf8(work / "MyTemplates") + "/",
                     PathToUtf8(work / "MyStyles"));
  std::vector<ZipEntrySpec> entries = FullArchive();
  entries.push_back({"Templates/projects/new/n.skp", "n"});

  ASSERT_TRUE(target.Restore(entries, false, false, true).ok());
  // Plan.skp changes from "older plan" to "plan", the nested villa.skp is untouched, and
  // projects/new appears beside projects/2023.
  EXPECT_EQ(SnapshotTree(work.path()), (Tree{{"MyStyles/", ""},
                                             {"MyStyles/mine.style", "mine"},
                                             {"MyStyles/s.style", "style"},
                                             {"MyTemplates/", ""},
                                             {"MyTemplates/Plan.skp", "plan"},
                                             {"MyTemplates/mine.skp", "mine"},
                                             {"MyTemplates/projects/", ""},
                                             {"MyTemplates/projects/2023/", ""},
                                             {"MyTemplates/projects/2023/villa.skp", "villa"},
                                             {"MyTemplates/projects/new/", ""},
                                             {"MyTemplates/projects/new/n.skp", "n"}}));
  // The default folders were not the targets.
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"), (Tree{{"Old.skp", "old"}}));
  const Json merged = Json::parse(testing::ReadFileBytes(target.PrivateFile()));
  EXPECT_EQ(merged["This Computer Only"]["Preferences"]["DefaultTemplate24"],
            GenericPathToUtf8(work / "MyTemplates") + "/Plan.skp");
}

// Files in a custom folder are exchanged one by one, so undoing a failure takes more than moving a
// whole folder back: replaced files must return, new files and new folders must go, and the rest
// must not have changed.
TEST(EnvironmentRestore, AnyFailureInACustomFolderPutsBackExactlyWhatWasThere) {
  struct Case {
    std::string name;
    FileOperation operation;
    std::string path_part;
    std::string message;
  };
  const std::string io = testing::kInjectedErrorText;
  // The rows stop the restore at successively later points: before the first file is replaced,
  // while templates are being written, in the styles that follow them, and at the shared
  // preference file after all folders are done.
  const Case cases[] = {
      {"a replaced file cannot be set aside", FileOperation::kRename, "MyTemplates_qvlbak_temp",
       "隔离将被替换的文件 @ 失败: " + io},  // @: the replaced file's path
      {"a new file cannot be created", FileOperation::kCreateFile, "new/n.skp",
       "写入文件失败: Templates/new/n.skp: " + io},
      {"the styles fail after the templates were written", FileOperation::kCreateFile,
       "s.style", "写入文件失败: Styles/s.style: " + io},
      {"the shared file fails last", FileOperation::kRename, "SharedPreferences.json",
       "写入 SharedPreferences 失败: " + io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    ScopedTempDir work;
    testing::MakeTree(work.path(), {{"MyTemplates/Plan.skp", "older plan"},
                                    {"MyTemplates/mine.skp", "mine"},
                                    {"MyTemplates/notes.txt", "notes"},
                                    {"MyStyles/"}});
    // MyStyles starts out empty, so the row failing at the shared file also shows that an s.style
    // already written there is removed again.
    UseCustomLocations(target, PathToUtf8(work / "MyTemplates"), PathToUtf8(work / "MyStyles"));
    std::vector<ZipEntrySpec> entries = FullArchive();
    entries.push_back({"Templates/new/n.skp", "n"});
    const Tree before = target.Everything();
    const Tree work_before = SnapshotTree(work.path());
    // The failure happens once. The roll-back renames the same set-aside names and has to get
    // through, or the test would measure a failed roll-back instead.
    target.file_system.FailOn(c.operation, c.path_part, io, 1);
    auto answer = target.Restore(entries);
    std::string message = c.message;
    // The full path is known only after the temporary folder has been made, so the table holds "@"
    // and the path is filled in here.
    if (message.find('@') != std::string::npos) {
      message.replace(message.find('@'), 1, PathToUtf8(work / "MyTemplates" / "Plan.skp"));
    }
    // A success is compared by its answer text, so a fault that never fired shows up as a readable
    // mismatch and not as a call to message() on a success.
    EXPECT_EQ(answer.ok() ? *answer : answer.message(), message);
    EXPECT_EQ(target.Everything(), before);
    EXPECT_EQ(SnapshotTree(work.path()), work_before);
  }
}

// Two trees may share exactly one folder, unlike folders nested in one another, which are refused.
// Each tree must then treat the files of the other, including ones written a moment earlier, as
// files to leave alone.
TEST(EnvironmentRestore, OneFolderForTemplatesAndStylesTakesBothAndKeepsTheRest) {
  for (const bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "the last file fails" : "success");
    RestoreTarget target;
    ScopedTempDir work;
    testing::MakeTree(work.path(), {{"Both/Plan.skp", "older plan"},
                                    {"Both/s.style", "older style"},
                                    {"Both/notes.txt", "notes"}});
    UseCustomLocations(target, PathToUtf8(work / "Both"), PathToUtf8(work / "Both"));
    std::vector<ZipEntrySpec> entries = FullArchive();
    entries.push_back({"Templates/sub/t.skp", "t"});
    entries.push_back({"Styles/sub/u.style", "u"});
    const Tree before = target.Everything();
    const Tree work_before = SnapshotTree(work.path());
    // u.style belongs to Styles, which is written after Templates. When it fails, the shared
    // folder already holds new templates, so the roll-back has to undo the work of both trees in
    // one place.
    if (fail) target.file_system.FailOn(FileOperation::kCreateFile, "u.style");
    auto answer = target.Restore(entries);
    if (fail) {
      EXPECT_FALSE(answer.ok());
      EXPECT_EQ(target.Everything(), before);
      EXPECT_EQ(SnapshotTree(work.path()), work_before);
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.message();
    // The folder sub comes from both trees and ends up holding t.skp and u.style; notes.txt, which
    // neither tree restores, is still there.
    EXPECT_EQ(SnapshotTree(work.path()), (Tree{{"Both/", ""},
                                               {"Both/Plan.skp", "plan"},
                                               {"Both/notes.txt", "notes"},
                                               {"Both/s.style", "style"},
                                               {"Both/sub/", ""},
                                               {"Both/sub/t.skp", "t"},
                                               {"Both/sub/u.style", "u"}}));
  }
}

// Problems with a location must be found while checking, before the first write, so the snapshots
// of the target and of the user's folders are both compared.
TEST(EnvironmentRestore, LocationsThatCannotBeServedStopBeforeAnyChange) {
  struct Case {
    std::string name;
    std::string templates;  // below the work folder; "~" is the home folder
    std::string message_part;
  };
  // In the fourth row the location holds a folder named Plan.skp where the archive has a file of
  // that name. In the fifth, sub holds a file named new where the archive needs a folder for
  // new/n.skp. The third row's empty string stands for the work folder, the parent of the home
  // folder.
  const Case cases[] = {
      {"templates location is a file", "/Documents/important.docx", " 不是文件夹"},
      {"templates location is the home folder", "~", "包含您的主文件夹"},
      {"templates location holds the home folder", "", "包含您的主文件夹"},
      {"a user's file where the archive restores a folder", "/Documents", "Documents/Plan.skp 是一个文件夹"},
      {"a user's folder where the archive restores a file", "/Documents/sub", "sub/new 是一个文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    ScopedTempDir work;
    testing::MakeTree(work.path(), {{"home/Documents/important.docx", "docx"},
                                    {"home/Documents/Plan.skp/model.skp", "a folder named Plan.skp"},
                                    {"home/Documents/sub/new", "a file named new"}});
    // Points HOME at a folder inside the work folder for the length of one row, so the checks
    // concerning the home folder never depend on the account running the test.
    testing::ScopedEnvironmentVariable home("HOME", PathToUtf8(work / "home"));
    // "~" and the empty string both yield the home folder at this point; the call below then swaps
    // in the work folder for the empty string. That is why the home folder itself needs a marker
    // of its own.
    const std::string templates = c.templates == "~" ? PathToUtf8(work / "home")
                                                     : PathToUtf8(work / "home") + c.templates;
    // Styles stay at their default place, so the templates location is the only one that can cause
    // the refusal.
    UseCustomLocations(target, c.templates.empty() ? PathToUtf8(work.path()) : templates,
                       PathToUtf8(target.Roaming() / "Styles"));
    std::vector<ZipEntrySpec> entries = FullArchive();
    // Adds the folder new to the Templates tree, which the fifth row needs for its clash with the
    // file of that name.
    entries.push_back({"Templates/new/n.skp", "n"});
    const Tree before = target.Everything();
    const Tree work_before = SnapshotTree(work.path());
    auto answer = target.Restore(entries);
    ASSERT_FALSE(answer.ok());
    // The message spells the path the system's way.
    const std::string part = PathToUtf8(PathFromUtf8(c.message_part).make_preferred());
    EXPECT_NE(answer.message().find(part), std::string::npos) << answer.message();
    EXPECT_EQ(target.Everything(), before);
    EXPECT_EQ(SnapshotTree(work.path()), work_before);
  }
}

// The name ends up in a path SketchUp will open, so it must not lead out of the templates folder.
// Anything with a separator, a drive prefix or ".." is left out, and backslash and colon are
// refused on every system, not just on Windows.
TEST(EnvironmentRestore, DefaultTemplateIsTakenOnlyAsABareFileName) {
  const struct {
    std::string name;
    bool taken;
  } cases[] = {{"Plan.skp", true},          {"../../../../etc/passwd", false},
               {"..", false},               {"sub/Plan.skp", false},
               {"sub\\Plan.skp", false},    {"C:Plan.skp", false},
               {"/etc/passwd", false},      {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    Json manifest = Json::parse(kFullManifest);
    manifest["payload"]["default_template"] = c.name;
    // A name that is not taken does not fail the restore; the setting is simply not written.
    ASSERT_TRUE(target.Restore(FullArchive(manifest.dump())).ok());
    const Json merged = Json::parse(testing::ReadFileBytes(target.PrivateFile()));
    const Json* value = FindJsonPointer(merged, "/This Computer Only/Preferences/DefaultTemplate24");
    // The pointer is null when the key is absent. Asserting here, and not merely expecting, keeps
    // the dereference below from running on a null pointer.
    ASSERT_EQ(value != nullptr, c.taken);
    if (c.taken) {
      EXPECT_EQ(*value, GenericPathToUtf8(target.Roaming() / "Templates") + "/" + c.name);
    }
  }
}

// The plan and the answer have to report the same names, so the plan is made first from the same
// archive and its note is compared with the answer of the real restore.
TEST(EnvironmentRestore, NamesNotWrittenAsTheyStandAreNamedInTheAnswerAndThePlan) {
  RestoreTarget target;
  std::vector<ZipEntrySpec> entries = FullArchive();
  // The first three are not written at all and the fourth is written without its trailing dot.
  // Other/aux.rb has a reserved name too but lies outside the restored trees, so it is not
  // reported: five entries, four notes.
  for (const char* name : {"Plugins/aux.rb", "Plugins/sub/con.rb", "Plugins/a:b.rb",
                           "Plugins/notes.", "Other/aux.rb"}) {
    entries.push_back({name, "x"});
  }
  testing::WriteZip(target.archive_dir() / "names.qvl", entries);
  auto plan = PlanRestore({target.archive_dir() / "names.qvl", kVersion, true, true, true},
                          target.sketchup().locations(), target.file_system);
  ASSERT_TRUE(plan.ok()) << plan.message();
  std::vector<std::string> named;
  for (const EntryNameNote& note : plan->entry_names) named.push_back(note.entry + " " + note.problem);
  EXPECT_EQ(named, (std::vector<std::string>{
                       "Plugins/aux.rb 名称中的 aux.rb 是 Windows 的保留设备名，SketchUp "
                       "无法读取这样的文件，恢复时不会写入",
                       "Plugins/sub/con.rb 名称中的 con.rb 是 Windows 的保留设备名，SketchUp "
                       "无法读取这样的文件，恢复时不会写入",
                       "Plugins/a:b.rb 名称中的 a:b.rb 含冒号，Windows 中不能作为文件名，恢复时不会写入",
                       "Plugins/notes. 名称末尾的点或空格在 Windows 中会被去掉，恢复时写为 Plugins/notes"}));

  auto answer = target.RestoreFile(target.archive_dir() / "names.qvl");
  ASSERT_TRUE(answer.ok()) << answer.message();
  // The note is built by the same function from the plan, so this holds only if planning and
  // restoring found the same entries in the same order. The next line pins the count and the first
  // name independently.
  EXPECT_EQ(*answer, "环境部署完毕" + EntryNamesNote(*plan));
  EXPECT_TRUE(answer->starts_with("环境部署完毕（档案中有 4 个条目没有按原名恢复: Plugins/aux.rb，"));
  // Shows that the name with the trailing dot was really written, under the shortened name the
  // note announces.
  EXPECT_EQ(testing::ReadFileBytes(target.Roaming() / "Plugins" / "notes"), "x");
}

TEST(EnvironmentRestore, NamesDifferingOnlyInCaseBothComeBackWhereTheFolderTellsThemApart) {
  RestoreTarget target;
  std::vector<ZipEntrySpec> entries = FullArchive();
  entries.push_back({"Plugins/Tool.rb", "upper"});
  entries.push_back({"Plugins/tool.rb", "lower"});
  std::error_code error;
  // Finds out whether the disk ignores case by asking if an oddly cased spelling leads to the same
  // folder. Where case matters that path does not exist, and the overload with an error code then
  // returns false instead of throwing.
  if (std::filesystem::equivalent(target.Roaming(), target.Roaming().parent_path() / "sKETCHuP",
                                  error)) {
    // Where the folder cannot hold both names, writing them would let the second overwrite the
    // first unnoticed. The restore refuses up front and names both entries and the folder.
    const Tree before = target.Everything();
    auto answer = target.Restore(entries);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.message(),
              "档案中有两个条目写入同一位置: Plugins/Tool.rb 与 Plugins/tool.rb（插件文件夹 " +
                  PathToUtf8(target.Roaming() / "Plugins") +
                  " 不区分文件名的大小写，放不下两者。本次恢复没有做任何更改）");
    EXPECT_EQ(target.Everything(), before);
    return;
  }
  auto answer = target.Restore(entries);
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(testing::ReadFileBytes(target.Roaming() / "Plugins" / "Tool.rb"), "upper");
  EXPECT_EQ(testing::ReadFileBytes(target.Roaming() / "Plugins" / "tool.rb"), "lower");
}

// Folders that contain one another cannot each be set aside and put back independently, so any
// nesting among the three targets is refused. The Plugins folder always takes part, which is how a
// templates location at or above the roaming folder clashes with it.
TEST(EnvironmentRestore, OverlappingTargetFoldersStopBeforeAnyChange) {
  struct Case {
    std::string name;
    std::string templates, styles;  // "@" stands for the roaming data folder
    std::string message_start;
  };
  const Case cases[] = {
      {"styles inside templates", "/Both", "/Both/Styles", "无法恢复: 模板文件夹 "},
      {"templates are the roaming folder", "@", "/S", "无法恢复: 插件文件夹 "},
      {"templates hold the roaming folder", "/", "/S", "无法恢复: 插件文件夹 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    ScopedTempDir work;
    testing::MakeTree(work.path(), {{"Both/Styles/old.style", "old"}, {"S/"}});
    // The two markers have to be tested before the general case: "/" would otherwise turn into the
    // work folder with a slash behind it, which overlaps with nothing in the roaming folder.
    const auto place = [&](const std::string& folder) {
      return folder == "@"   ? PathToUtf8(target.Roaming())
             : folder == "/" ? PathToUtf8(target.sketchup().dir().path())
                             : PathToUtf8(work.path()) + folder;
    };
    Json private_preferences;
    private_preferences["This Computer Only"]["File Locations"] = {
        {"Templates", place(c.templates)}, {"Styles", place(c.styles)}};
    testing::MakeTree(target.PrivateFile().parent_path(),
                      {{"PrivatePreferences.json", private_preferences.dump()}});
    const Tree before = target.Everything();
    const Tree work_before = SnapshotTree(work.path());
    auto answer = target.Restore(FullArchive());
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.message().starts_with(c.message_start)) << answer.message();
    EXPECT_EQ(target.Everything(), before);
    EXPECT_EQ(SnapshotTree(work.path()), work_before);
  }
}

// A restore of one extension and one template: they replace the target's
// items of the same name; every other item stays byte for byte, the archive's
// other items stay out, a tree chosen empty is left alone, and a failure
// puts everything back.
TEST(EnvironmentRestore, ChosenItemsReplaceTheirNamesakesAndEverythingElseStays) {
  // Shared by the failing and the successful target, so both start from the same state and the
  // failure is the only difference between them.
  const auto setup = [](RestoreTarget& target) {
    target.sketchup().AddRoamingFiles(kVersion, {{"Plugins/a.rb", "old a"},
                                                 {"Plugins/a/old.rb", "old inside a"},
                                                 {"Plugins/keep.rb", "mine"},
                                                 {"Plugins/keep/k.rb", "k"},
                                                 {"Templates/Plan.skp", "older plan"}});
    std::vector<ZipEntrySpec> entries = FullArchive();
    entries.push_back({"Plugins/z.rb", "not chosen"});
    entries.push_back({"Templates/Other.skp", "not chosen"});
    testing::WriteZip(target.archive_dir() / "a.qvl", entries);
  };
  // Shortcuts are off. The archive path is left empty and set for each target below, since each
  // has its own archive folder.
  RestoreRequest request{{}, kVersion, {true, false, true}};
  // A plugin is chosen by its name without an extension: "a" takes both a.rb and the folder a,
  // while a template is chosen by its file name. An empty set means "none of this tree", which
  // differs from a tree that is not listed at all.
  request.chosen_items = {{"Plugins", {"a"}}, {"Templates", {"Plan.skp"}}, {"Styles", {}}};

  RestoreTarget failing;
  setup(failing);
  request.archive = failing.archive_dir() / "a.qvl";
  const Tree before = failing.Everything();
  // By the time b.rb is created the target's old items named "a" have been taken away, so the
  // unchanged snapshot shows they came back.
  failing.file_system.FailOn(FileOperation::kCreateFile, "a/b.rb", testing::kInjectedErrorText, 1);
  RestoreServices failing_services{failing.file_system, RealProcessRunner(), ""};
  EXPECT_FALSE(ExecuteRestore(request, failing.sketchup().locations(), failing_services).ok());
  EXPECT_EQ(failing.Everything(), before);

  RestoreTarget target;
  setup(target);
  request.archive = target.archive_dir() / "a.qvl";
  auto plan = PlanRestore(request, target.sketchup().locations(), target.file_system);
  ASSERT_TRUE(plan.ok()) << plan.message();
  // A tree with an empty choice yields no step, not a step that empties the folder.
  ASSERT_EQ(plan->folders.size(), 2u);  // Styles are left alone
  std::vector<std::string> planned;
  for (const FolderReplacementStep& step : plan->folders) {
    for (const PlannedFileChange& change : step.changes) {
      // The kind is printed as its number, so the expectation below depends on the order of the
      // enumerators: 0 for a file that is new, 1 for one that is replaced, 2 for one that goes.
      planned.push_back(std::to_string(static_cast<int>(change.kind)) + " " + change.path);
    }
  }
  // a/b.rb is missing in the target (0), a.rb exists in both (1), and a/old.rb exists only in the
  // target but belongs to the chosen "a" (2). keep.rb and old.rb do not appear, as nothing happens
  // to them.
  EXPECT_EQ(planned, (std::vector<std::string>{"0 a/b.rb", "1 a.rb", "2 a/old.rb", "1 Plan.skp"}));

  RestoreServices services{target.file_system, RealProcessRunner(), ""};
  auto answer = ExecuteRestore(request, target.sketchup().locations(), services);
  ASSERT_TRUE(answer.ok()) << answer.message();
  // old.rb stays here although a full restore would remove it: with chosen items only their
  // namesakes are replaced. z.rb is in the archive but was not chosen, so it stays out.
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Plugins"),
            (Tree{{"a.rb", "a"}, {"a/", ""}, {"a/b.rb", "b"}, {"keep.rb", "mine"}, {"keep/", ""},
                  {"keep/k.rb", "k"}, {"old.rb", "old"}, kBuiltInFolder, kBuiltInFile}));
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"),
            (Tree{{"Old.skp", "old"}, {"Plan.skp", "plan"}}));
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Styles"), (Tree{{"old.style", "old"}}));
}

// In the default Templates folder the restore removes templates but keeps what a backup would not
// have carried. Inside sub this splits one folder: x.skp goes and notes.txt stays.
TEST(EnvironmentRestore, FilesNoBackupCarriesSurviveInTheTemplatesFolder) {
  RestoreTarget target;
  target.sketchup().AddRoamingFiles(kVersion, {{"Templates/report.pdf", "pdf"},
                                               {"Templates/photos/a.jpg", "jpg"},
                                               {"Templates/sub/x.skp", "gone"},
                                               {"Templates/sub/notes.txt", "notes"},
                                               {"Styles/empty/"}});
  std::vector<ZipEntrySpec> entries = FullArchive();
  // Gives the archive a file of a kind that backups do not carry. The target's own report.pdf must
  // win, with its content "pdf".
  entries.push_back({"Templates/report.pdf", "from the archive"});
  ASSERT_TRUE(target.Restore(entries).ok());
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"), (Tree{{"Plan.skp", "plan"},
                                                                {"photos/", ""},
                                                                {"photos/a.jpg", "jpg"},
                                                                {"report.pdf", "pdf"},
                                                                {"sub/", ""},
                                                                {"sub/notes.txt", "notes"}}));
  EXPECT_EQ(SnapshotTree(target.Roaming() / "Styles"),
            (Tree{{"empty/", ""}, {"s.style", "style"}}));
}

// Where an old file and a restored folder share a name: a file the backup
// carries goes with the old folder; one it keeps would win over the folder.
TEST(EnvironmentRestore, AKeptFileNeverSilentlyWinsOverARestoredFolder) {
  struct Case {
    std::string name;
    std::string old_file;  // below the roaming folder
    std::string entry;     // in the archive
    std::string stop;      // "" when the restore goes ahead
  };
  // The file Templates/sub has no template extension, so it is kept and blocks the folder the
  // archive needs there: the restore stops. Plugins/new and sub.style are of a kind the backup
  // carries, so they leave with the old folder and the restored folder can take their place.
  const Case cases[] = {
      {"a templates folder's other file", "Templates/sub", "Templates/sub/x.skp",
       "/Templates/sub 是一个文件，而档案要在这里恢复同名文件夹"},
      {"a plugin file the backup carries", "Plugins/new", "Plugins/new/x.rb", ""},
      {"a style the backup carries", "Styles/sub.style", "Styles/sub.style/x.style", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    target.sketchup().AddRoamingFiles(kVersion, {{c.old_file, "old"}});
    std::vector<ZipEntrySpec> entries = FullArchive();
    entries.push_back({c.entry, "x"});
    const Tree before = target.Everything();
    auto answer = target.Restore(entries);
    if (c.stop.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.message();
      // Reading the entry back proves that a folder now stands where the old file was.
      EXPECT_EQ(testing::ReadFileBytes(target.Roaming() / c.entry), "x");
      continue;
    }
    ASSERT_FALSE(answer.ok());
    const std::string stop = PathToUtf8(PathFromUtf8(c.stop).make_preferred());
    EXPECT_NE(answer.message().find(stop), std::string::npos) << answer.message();
    EXPECT_EQ(target.Everything(), before);
  }
}

TEST(EnvironmentRestore, SecondRestoreOfTheSameVersionFailsAtOnce) {
  RestoreTarget target;
  const Tree before = target.Everything();
  // Takes the version's lock directly, in place of a second restore running at the same time. The
  // restore must answer at once and not wait for it.
  auto held = RealFileSystem().Lock(target.PrivateFile().parent_path() / "qvl_restore.lock");
  ASSERT_TRUE(held.ok() && *held != nullptr);
  auto answer = target.Restore(FullArchive());
  EXPECT_EQ(answer.message(),
            "另一个恢复正在写入这个 SketchUp 版本，请等它结束后再试。本次恢复没有做任何更改。");
  // The lock must be let go before its file is removed, because Windows does not delete a file
  // that is still locked open. The file did not exist when the snapshot was taken, so it has to go
  // before the comparison.
  held->reset();
  std::filesystem::remove(target.PrivateFile().parent_path() / "qvl_restore.lock");
  EXPECT_EQ(target.Everything(), before);
}

// What a successful restore adds to its answer about an old folder it
// could not delete.
std::string LeftOver(const std::filesystem::path& folder) {
  return "（旧文件夹未能删除，其中可能有文件被其他程序打开或不允许删除，下次恢复时会再清理: " +
         PathToUtf8(folder) + "）";
}

// An old folder that cannot be deleted after the commit (a file in it held
// open by another program) is named in the answer and in the next start's
// sentence, and blocks nothing: the restore after it works and deletes it.
TEST(EnvironmentRestore, CleanUpThatFailsAfterTheCommitIsRetriedByTheNextRestore) {
  RestoreTarget target;
  target.KeepHistory(0);
  // The restore's own clean-up, and the next start's.
  target.file_system.FailOn(FileOperation::kRemoveAll, "Plugins_qvlbak_temp",
                            testing::kInjectedErrorText, 2);
  // The undeleted folder has moved to a numbered name. That frees the plain name
  // Plugins_qvlbak_temp, whose presence would stop the next restore before any change.
  const auto left = target.Roaming() / "Plugins_qvlbak_temp_1";
  EXPECT_EQ(target.Restore(FullArchive()).value(), "环境部署完毕" + LeftOver(left));
  EXPECT_EQ(testing::SnapshotTree(left), (Tree{{"old.rb", "old"}}));

  // This uses up the second injected failure. The sentence says "still not deleted", and the
  // restore that follows finds deletion working again.
  EXPECT_EQ(RecoverInterruptedRestores(target.file_system, target.sketchup().locations()),
            "SketchUp 2024: 上次恢复留下的旧文件夹仍未能删除"
            "（其中可能有文件被其他程序打开或不允许删除），下次恢复时会再清理: " +
                PathToUtf8(left) + "。");
  EXPECT_EQ(target.Restore(FullArchive()).value(), "环境部署完毕");
  // Neither set-aside folders nor the journal and lock files may remain once the clean-up has
  // succeeded.
  for (const auto& [path, content] : target.Everything()) {
    EXPECT_EQ(path.find("qvlbak"), std::string::npos) << path;
    EXPECT_EQ(path.find("qvl_restore"), std::string::npos) << path;
  }
}

// A file another program holds open without sharing cannot be deleted on
// Windows: its old folder stays after the commit, named in the answer, and
// the next restore, once the file is let go, deletes it. (Windows itself
// refuses to move a folder holding such a file, and the restore then changes
// nothing; Wine moves it.)
TEST(EnvironmentRestore, AFileHeldOpenDuringTheCleanUpIsNamedAndFinishedNextTime) {
  RestoreTarget target;
  target.KeepHistory(0);
  const Tree before = target.Everything();
  auto held = testing::HoldWithoutSharing(target.Roaming() / "Plugins" / "old.rb");
  if (held == nullptr) GTEST_SKIP() << "this system has no share modes: an open file can be deleted";
  auto first = target.Restore(FullArchive());
  // Released before anything else looks at the file: the snapshot below reads its content, and the
  // second restore can delete it only once nobody holds it.
  held.reset();
  // Both outcomes are correct, depending on whether the system lets a folder with a held file be
  // moved: either the restore commits and names the leftover, or it fails and nothing has changed.
  if (first.ok()) {
    EXPECT_EQ(*first, "环境部署完毕" + LeftOver(target.Roaming() / "Plugins_qvlbak_temp_1"));
  } else {
    EXPECT_EQ(target.Everything(), before);
  }
  EXPECT_EQ(target.Restore(FullArchive()).value(), "环境部署完毕");
  for (const auto& [path, content] : target.Everything()) {
    EXPECT_EQ(path.find("qvlbak"), std::string::npos) << path;
  }
}

TEST(EnvironmentRestore, StartUpRecoveryFinishesLeftWorkButLeavesARunningRestoreAlone) {
  RestoreTarget target;
  target.KeepHistory(0);
  // Fails once, for the restore's own clean-up, so that the recovery further down can delete the
  // folder.
  target.file_system.FailOn(FileOperation::kRemoveAll, "Plugins_qvlbak_temp",
                            testing::kInjectedErrorText, 1);
  // The old Plugins could not be deleted: it went out of the way.
  const auto set_aside = target.Roaming() / "Plugins_qvlbak_temp_1";
  ASSERT_EQ(target.Restore(FullArchive()).value(), "环境部署完毕" + LeftOver(set_aside));
  ASSERT_TRUE(std::filesystem::exists(set_aside));

  {
    // The held lock looks like a restore at work in another process. Recovery must then stay
    // silent and leave the set-aside folder alone, since a running restore may still need it for
    // its roll-back. The lock is released at the end of this block.
    auto held = RealFileSystem().Lock(target.PrivateFile().parent_path() / "qvl_restore.lock");
    ASSERT_TRUE(held.ok() && *held != nullptr);
    EXPECT_EQ(RecoverInterruptedRestores(target.file_system, target.sketchup().locations()), "");
    EXPECT_TRUE(std::filesystem::exists(set_aside));
  }

  EXPECT_EQ(RecoverInterruptedRestores(target.file_system, target.sketchup().locations()),
            "SketchUp 2024: 上次恢复留下的旧文件夹已清理。");
  for (const auto& [path, content] : target.Everything()) {
    EXPECT_EQ(path.find("qvlbak"), std::string::npos) << path;
    EXPECT_EQ(path.find("qvl_restore"), std::string::npos) << path;
  }
  // With the work finished and its records gone, another start has nothing to report.
  EXPECT_EQ(RecoverInterruptedRestores(target.file_system, target.sketchup().locations()), "");
}

TEST(EnvironmentRestore, RollBackKeepsALinkedPreferenceFileALink) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kSymbolicLinks);
  RestoreTarget target;
  std::filesystem::remove(target.PrivateFile());
  // The link leads to a file that does not exist yet; only its folder is made. The restore has to
  // create the file behind the link, and the roll-back has to remove it again while leaving the
  // link as it was.
  std::filesystem::create_symlink("elsewhere/prefs.json", target.PrivateFile());
  std::filesystem::create_directory(target.PrivateFile().parent_path() / "elsewhere");
  const Tree before = target.Everything();
  // The shared file is written after the private one, so this failure comes when the private file
  // has already been changed. It happens once, which lets the second restore succeed.
  target.file_system.FailOn(FileOperation::kRename, "SharedPreferences.json",
                            testing::kInjectedErrorText, 1);
  EXPECT_FALSE(target.Restore(FullArchive()).ok());
  EXPECT_EQ(target.Everything(), before);

  ASSERT_TRUE(target.Restore(FullArchive()).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(target.PrivateFile()));
  // Reading follows the link, so this shows the merged text arrived at the link's target.
  EXPECT_NE(testing::ReadFileBytes(target.PrivateFile()).find("\"new\": 1"), std::string::npos);
}

// A Plugins folder linked to a store other SketchUp versions share: a restore
// replaces the link with a folder of its own and a roll-back puts the link
// back; neither ever touches what the store holds.
TEST(EnvironmentRestore, ALinkedPluginsFolderStaysALinkAndItsTargetIsRefilled) {
  // Whether the restore succeeds or is rolled back, Plugins must still be a link afterwards. On
  // success the content of the folder it leads to is exchanged; after a failure that folder is
  // exactly as before.
  RestoreTarget target;
  const std::filesystem::path store = target.sketchup().dir() / "store";
  const std::filesystem::path plugins = target.Roaming() / "Plugins";
  testing::MakeTree(store, {{"shared.rb", "s"}, {"shared/core.rb", "c"},
                            {"su_dynamiccomponents/x.rb", "builtin"}});
  // The fixture created a real Plugins folder, which has to make way before a link can take its
  // name.
  std::filesystem::remove_all(plugins);
  if (!testing::MakeFolderLink(plugins, store)) GTEST_SKIP() << "this system makes no folder links";
  const Tree store_before = SnapshotTree(store);

  target.file_system.FailOn(FileOperation::kRename, "SharedPreferences.json",
                            testing::kInjectedErrorText, 1);
  ASSERT_FALSE(target.Restore(FullArchive()).ok());
  // kReport asks about the link itself. Following it would report a folder and could not tell a
  // kept link from a real folder put in its place.
  EXPECT_EQ(RealFileSystem().KindOf(plugins, LinkHandling::kReport), EntryKind::kLink);
  EXPECT_EQ(SnapshotTree(store), store_before);

  auto answer = target.Restore(FullArchive());
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(RealFileSystem().KindOf(plugins, LinkHandling::kReport), EntryKind::kLink);
  // SketchUp's own extension stays with the rest of the target.
  EXPECT_EQ(SnapshotTree(store), (Tree{{"a.rb", "a"},
                                       {"a/", ""},
                                       {"a/b.rb", "b"},
                                       {"su_dynamiccomponents/", ""},
                                       {"su_dynamiccomponents/x.rb", "builtin"}}));
  // Looks for leftovers beside the link and beside the folder it leads to, since the content could
  // have been set aside in either place.
  for (const auto& left : {target.Roaming() / "Plugins_qvlbak_temp",
                           target.sketchup().dir() / "store_qvlbak_temp"}) {
    EXPECT_EQ(RealFileSystem().KindOf(left, LinkHandling::kReport), EntryKind::kMissing);
  }
}

// Read-only files (Windows refuses to delete or replace them as they are) in
// every replaced folder, among the kept items and as preference files.
TEST(EnvironmentRestore, ReadOnlyFilesAreReplacedAndLeaveNothingBehind) {
  RestoreTarget target;
  for (const char* file : {"Plugins/old.rb", "Plugins/su_dynamiccomponents/x.rb",
                           "Templates/Old.skp", "Styles/old.style", "SharedPreferences.json"}) {
    testing::MakeReadOnly(target.Roaming() / file);
  }
  testing::MakeReadOnly(target.PrivateFile());

  // The second round restores over the first one's result. Anything that the first could not
  // delete would stop it or appear in its answer.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    auto answer = target.Restore(FullArchive());
    ASSERT_TRUE(answer.ok()) << answer.message();
    EXPECT_EQ(*answer, "环境部署完毕");
    for (const auto& [path, content] : target.Everything()) {
      EXPECT_EQ(path.find("qvlbak"), std::string::npos) << path;
      EXPECT_EQ(path.find("qvl_restore"), std::string::npos) << path;
      // Names with ".qvl-" belong to files written on the way to their final name, and none of
      // them may outlive the restore.
      EXPECT_EQ(path.find(".qvl-"), std::string::npos) << path;
    }
    EXPECT_EQ(SnapshotTree(target.Roaming() / "Templates"), (Tree{{"Plan.skp", "plan"}}));
  }
}

// Where one sync of the file system cannot make the written files durable
// (Windows), each one is synced before the journal says "committed": after a
// power loss the old folders may be deleted only once the new ones are whole.
TEST(EnvironmentRestore, EveryWrittenFileIsSyncedBeforeTheCommitMark) {
  RestoreTarget target;
  // Makes the fake file system behave like one where a single sync does not cover all written
  // files, so this path is tested on every system.
  target.file_system.SyncFilesOneByOne();
  ASSERT_TRUE(target.Restore(FullArchive()).ok());

  const auto log = target.file_system.AttemptLog();
  // Starting at the log's size means "not found", which the assertion after the loop catches.
  // Otherwise the loop keeps the last match, as earlier journal writes are also renames onto the
  // same name.
  std::size_t commit = log.size();
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].operation == FileOperation::kRename &&
        log[i].path.ends_with(std::string("/") + kJournalFileName)) {
      commit = i;  // the last journal write before its removal is the commit mark
    }
  }
  ASSERT_LT(commit, log.size());
  std::vector<std::string> written;
  for (std::size_t i = 0; i < log.size(); ++i) {
    // Leaves out files created under a temporary name, so that just the files unpacked from the
    // archive are counted.
    if (log[i].operation == FileOperation::kCreateFile &&
        log[i].path.find(".qvl-") == std::string::npos) {
      written.push_back(log[i].path);
    }
  }
  EXPECT_EQ(written.size(), 4u);  // a.rb, a/b.rb, Plan.skp, s.style
  for (const std::string& file : written) {
    SCOPED_TRACE(file);
    // Searches only the part of the log before the commit mark, so a file synced later counts as
    // not synced. The end of that range is the value for "not found", and the check below
    // therefore compares with it and not with log.end().
    const auto synced = std::find_if(log.begin(), log.begin() + commit, [&](const auto& attempt) {
      return attempt.operation == FileOperation::kSync && attempt.path == file;
    });
    EXPECT_NE(synced, log.begin() + commit);
  }
}

// A path longer than Windows' MAX_PATH (260) is restored and rolled back
// like any other.
TEST(EnvironmentRestore, PathsLongerThan260CharactersAreRestoredAndRolledBack) {
  RestoreTarget target;
  std::string deep = "Plugins";
  // Measures the complete target path and adds folders until it has at least 300 bytes, so the
  // length exceeds 260 wherever the temporary folder happens to lie.
  while (PathToUtf8(target.Roaming() / PathFromUtf8(deep)).size() < 300) {
    deep += "/folder_with_a_long_name_0123456789";
  }
  const std::string file = deep + "/tool.rb";
  std::vector<ZipEntrySpec> entries = FullArchive();
  entries.push_back({file, "long"});

  // The failure comes at the shared file, after the long path has been written, so the roll-back
  // has to delete it through that same long path.
  target.file_system.FailOn(FileOperation::kRename, "SharedPreferences.json",
                            testing::kInjectedErrorText, 1);
  const Tree before = target.Everything();
  ASSERT_FALSE(target.Restore(entries).ok());
  EXPECT_EQ(target.Everything(), before);

  auto answer = target.Restore(entries);
  ASSERT_TRUE(answer.ok()) << answer.message();
  EXPECT_EQ(RealFileSystem().ReadWholeFile(target.Roaming() / PathFromUtf8(file)).value(), "long");
}

TEST(EnvironmentRestore, FailedRestoreIntoAMissingVersionLeavesNoFolders) {
  // No version is added to this fixture, so its data folder is empty and the folders of version
  // 2030 do not exist.
  SketchUpFixture sketchup;
  ScopedTempDir dir;
  testing::WriteZip(dir / "a.qvl", FullArchive());
  FaultyFileSystem file_system;
  // Styles come last among the three trees, so by then the restore has already created folders for
  // this version. An empty snapshot means that the parent folders it made are removed as well.
  file_system.FailOn(FileOperation::kCreateFile, "/Styles/");
  RestoreServices services{file_system, RealProcessRunner(), ""};
  auto answer =
      ExecuteRestore({dir / "a.qvl", "2030", true, true, true}, sketchup.locations(), services);
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(SnapshotTree(sketchup.dir().path()), Tree{});
}

// A manifest that can be read but is not valid JSON merely switches parts off. One whose bytes
// cannot be read at all, through a wrong checksum or encryption, is an error, since its content is
// unknown.
TEST(EnvironmentRestore, UnreadableManifestFailsNamingTheCause) {
  RestoreTarget target;
  const Tree before = target.Everything();
  std::vector<ZipEntrySpec> entries = FullArchive();
  entries[0].crc = 0xBAD;
  EXPECT_EQ(target.Restore(entries).message(), "无法读取 manifest.json: manifest.json: CRC error");
  entries = FullArchive();
  entries[0].extra_flags = 1;  // encrypted
  EXPECT_TRUE(target.Restore(entries).message().starts_with("无法读取 manifest.json: "));
  EXPECT_EQ(target.Everything(), before);
}

// A failure anywhere after the first change puts back every folder and file.
TEST(EnvironmentRestore, AnyFailureRollsEverythingBack) {
  struct Case {
    std::string name;
    FileOperation operation;
    std::string path_part;
    int times;
    std::string message;
    bool locked = false;  // the page explains it as a program holding a file
  };
  const std::string io = testing::kInjectedErrorText;
  // A folder that cannot be set aside is the one kind of failure reported as locked; the same
  // error text from another step is not. The journal is written before the first change, which is
  // why its message can say that nothing was changed, and the sync comes just before the commit,
  // the last point from which everything can still be put back.
  const Case cases[] = {
      {"Plugins cannot be set aside", FileOperation::kRename, "Plugins_qvlbak_temp", 1,
       "隔离旧 Plugins 文件夹失败: " + io, true},
      {"third folder cannot be set aside", FileOperation::kRename, "Styles_qvlbak_temp", 1,
       "隔离旧 Styles 文件夹失败: " + io, true},
      {"file of the third folder cannot be created", FileOperation::kCreateFile, "/Styles/s.style",
       -1, "写入文件失败: Styles/s.style: " + io},
      {"data of the third folder cannot be written", FileOperation::kWrite, "/Styles/s.style", -1,
       "拷贝文件内容失败: Styles/s.style: " + io},
      {"private file cannot be replaced", FileOperation::kRename, "PrivatePreferences.json", 1,
       "写入 PrivatePreferences 失败: " + io},
      {"shared file fails after the private one was replaced", FileOperation::kRename,
       "SharedPreferences.json", 1, "写入 SharedPreferences 失败: " + io},
      {"kept items cannot move back", FileOperation::kRename, "notes.txt", 1,
       "保留 Templates 中原有的其他文件失败: " + io},
      {"journal cannot be written", FileOperation::kRename, "qvl_restore_journal.json", 1,
       "写入恢复记录失败，本次恢复没有做任何更改: " + io},
      {"disk cannot be synced before the commit", FileOperation::kSyncFileSystem, "", 1,
       "写入磁盘失败: " + io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    // Without a file to keep in Templates nothing would be moved back, and the fault on notes.txt
    // would never fire.
    target.sketchup().AddRoamingFiles(kVersion, {{"Templates/notes.txt", "mine"}});
    const Tree before = target.Everything();
    // The rename faults happen once, because the roll-back renames the same paths in the other
    // direction and must succeed.
    target.file_system.FailOn(c.operation, c.path_part, testing::kInjectedErrorText, c.times);
    auto answer = target.Restore(FullArchive());
    EXPECT_EQ(answer.ok() ? *answer : answer.message(), c.message);
    EXPECT_EQ(!answer.ok() && answer.kind() == ErrorKind::kLocked, c.locked);
    EXPECT_EQ(target.Everything(), before);
  }
}

TEST(EnvironmentRestore, DamagedEntryInTheLastTreeRollsEverythingBack) {
  RestoreTarget target;
  const Tree before = target.Everything();
  std::vector<ZipEntrySpec> entries = FullArchive();
  // The wrong checksum comes to light only when the entry's data is unpacked, after Plugins,
  // Templates and s.style have been written. It thus tests a failure that checking the entry list
  // beforehand does not catch.
  entries.push_back({"Styles/z.style", "zzz", testing::kDeflate, std::nullopt, 0xBAD});
  EXPECT_EQ(target.Restore(entries).message(), "拷贝文件内容失败: Styles/z.style: CRC error");
  EXPECT_EQ(target.Everything(), before);
}

// A folder with the plain set-aside name may hold the only copy of someone's files, so the restore
// neither reuses nor deletes it. Numbered leftovers such as Plugins_qvlbak_temp_1 are different:
// they do not stop a restore.
TEST(EnvironmentRestore, LeftoverSetAsideFoldersStopBeforeAnyChange) {
  RestoreTarget target;
  target.sketchup().AddRoamingFiles(kVersion, {{"Templates_qvlbak_temp/precious.skp", "mine"},
                                               {"Styles_qvlbak_temp/precious.style", "mine"}});
  // Damaged preferences do not hide the leftovers.
  testing::MakeTree(target.PrivateFile().parent_path(), {{"PrivatePreferences.json", ""}});
  const Tree before = target.Everything();
  auto answer = target.Restore(FullArchive());
  ASSERT_FALSE(answer.ok());
  for (const char* name : {"Templates_qvlbak_temp", "Styles_qvlbak_temp"}) {
    // Both folders have to be named in one answer, so the user does not clear the first only to be
    // stopped by the second.
    EXPECT_NE(answer.message().find((target.Roaming() / name).string()), std::string::npos)
        << answer.message();
  }
  // The kind must not be kLocked, which would be explained as another program holding a file and
  // would send the user looking for the wrong cause.
  EXPECT_NE(answer.kind(), ErrorKind::kLocked);
  EXPECT_EQ(target.Everything(), before);
}

TEST(EnvironmentRestore, FailuresBeforeAnyChange) {
  struct Case {
    std::string name;
    std::function<void(RestoreTarget&)> arrange;
    std::string archive;  // a file name in the archive folder, or "" for a good archive
    std::string message;  // exact, or a prefix ending in "…"
  };
  // Each row breaks one input that is read before the first change: the archive, then the private
  // file, then the shared file. Messages that end in the JSON parser's own wording are given as a
  // prefix.
  const Case cases[] = {
      {"archive missing", [](RestoreTarget&) {}, "missing.qvl",
       "无法打开档案: " + SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))},
      {"archive is text",
       [](RestoreTarget& t) {
         testing::MakeTree(t.archive_dir(), {{"t.qvl", "text"}});
       },
       "t.qvl", "无法解析档案: Not a zip archive"},
      {"private file is a folder",
       [](RestoreTarget& t) {
         std::filesystem::remove(t.PrivateFile());
         std::filesystem::create_directory(t.PrivateFile());
       },
       "", "读取 Private 失败: " + SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
      {"shared file unreadable",
       [](RestoreTarget& t) { t.file_system.FailOn(FileOperation::kRead, "SharedPreferences"); },
       "", "读取 Shared 失败: " + std::string(testing::kInjectedErrorText)},
      {"private file not JSON",
       [](RestoreTarget& t) {
         testing::MakeTree(t.PrivateFile().parent_path(), {{"PrivatePreferences.json", "{x"}});
       },
       "", "解析 Private 失败: …"},
      {"shared file not JSON",
       [](RestoreTarget& t) {
         testing::MakeTree(t.Roaming(), {{"SharedPreferences.json", "[1,"}});
       },
       "", "解析 Shared 失败: …"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreTarget target;
    // Arranging comes before the snapshot, since several rows write damaged files that belong to
    // the starting state.
    c.arrange(target);
    const Tree before = target.Everything();
    auto answer = c.archive.empty() ? target.Restore(FullArchive())
                                    : target.RestoreFile(target.archive_dir() / c.archive);
    ASSERT_FALSE(answer.ok());
    if (c.message.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so cutting three from the size removes exactly
      // that one character.
      EXPECT_TRUE(answer.message().starts_with(c.message.substr(0, c.message.size() - 3)))
          << answer.message();
    } else {
      EXPECT_EQ(answer.message(), c.message);
    }
    EXPECT_EQ(target.Everything(), before);
  }
}

TEST(EnvironmentRestore, UnavailableDataFolders) {
  ScopedTempDir dir;
  RestoreServices services{RealFileSystem(), RealProcessRunner(), ""};
  // This archive is never written. The answers below are about the data folders and not about a
  // missing archive, so the folders are looked up before the archive is opened.
  const RestoreRequest request{dir / "a.qvl", kVersion, true, true, true};
  EXPECT_EQ(
      ExecuteRestore(request, SketchUpLocations(std::nullopt, dir.path()), services).message(),
      "无法定位 SU Roaming 目录");
  EXPECT_EQ(
      ExecuteRestore(request, SketchUpLocations(dir.path(), std::nullopt), services).message(),
      "无法定位 SU Local 目录");
}

// The archive is opened once: the entries checked before the first change
// are the ones written, even when the file is replaced or removed meanwhile.
TEST(EnvironmentRestore, ArchiveIsReadThroughTheHandleItWasCheckedWith) {
  // gone.qvl is never created, so it plays an archive that was removed, while text.qvl exists but
  // is no archive. Opening the path again would fail in both cases.
  for (const char* replacement : {"gone.qvl", "text.qvl"}) {
    SCOPED_TRACE(replacement);
    RestoreTarget target;
    testing::WriteZip(target.archive_dir() / "a.qvl", FullArchive());
    testing::MakeTree(target.archive_dir(), {{"text.qvl", "text"}});
    testing::SwappedArchiveFileSystem file_system(target.archive_dir() / "a.qvl", 1,
                                                  target.archive_dir() / replacement);
    RestoreServices services{file_system, RealProcessRunner(), ""};
    auto answer = ExecuteRestore({target.archive_dir() / "a.qvl", kVersion, true, true, true},
                                 target.sketchup().locations(), services);
    ASSERT_TRUE(answer.ok()) << answer.message();
    // Styles is the last tree to be written, so its content shows that the first handle served the
    // restore to the end.
    EXPECT_EQ(SnapshotTree(target.Roaming() / "Styles"), (Tree{{"s.style", "style"}}));
  }
}

}  // namespace
}  // namespace tidewell
