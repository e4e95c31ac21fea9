/*
 * Runs whole restores and undos on a fixture folder tree and checks what lands on disk, what the
 * history lists and what the answer says. HistoryTarget builds an old environment plus an archive
 * with different content; Restore() and Undo() go through a file system that can be told to fail,
 * while History() and KeepHistory() use the real one, so an injected fault does not disturb the
 * checks themselves. Environment() turns the tree into a map, so two moments compare with one ==.
 * Debris() lists names that a half-done step leaves behind, and it is checked after a finished
 * restore or undo.
 */
#include "restore/restore_history.h"

#include <gtest/gtest.h>

#include <map>

#include "base/path_text.h"
#include "restore/environment_restore.h"
#include "restore/restore_journal.h"
#include "restore/restore_session.h"
#include "support/faulty_file_system.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ZipEntrySpec;

constexpr char kVersion[] = "2024";
constexpr char kManifest[] =
    R"({"payload":{"default_template":"New.skp","has_env":true,"has_plugins":true}})";

// Every file and folder of the environment a restore may change, with its
// bytes and permissions; the program's own files (history, journal, locks,
// settings) left out.
using State = std::map<std::string, std::string>;

// One version's environment with old content, and an archive that replaces it. No file below
// Plugins, Templates or Styles has the same name in both, so names alone tell which side is in
// place.
class HistoryTarget {
 public:
  HistoryTarget() {
    // The shared preferences start with a UTF-8 byte order mark. Undo has to bring back these
    // exact bytes, so code that parsed and rewrote the file instead of keeping its old bytes would
    // fail the comparison.
    sketchup_.AddVersion(kVersion,
                         "\xEF\xBB\xBF{\"Shared for All Computers\":{\"Preferences\":{\"AutoSave\":true}},"
                         "\"Windows Only\":{\"Settings\":{\"Num_Shortcuts\":0}}}",
                         R"({"This Computer Only":{"Extensions":{"old":1}}})");
    sketchup_.AddRoamingFiles(kVersion, {{"Plugins/old.rb", "old"},
                                         {"Plugins/old/deep.rb", "deep"},
                                         {"Plugins/su_dynamiccomponents/x.rb", "builtin"},
                                         {"Templates/Old.skp", "old template"},
                                         {"Templates/report.pdf", "user's own"},
                                         {"Styles/old.style", "old style"}});
    // Modes set on purpose, on one file in a folder and on one preference file: Environment()
    // records them, so an undo that restores the bytes but loses the permissions is caught.
    std::filesystem::permissions(Roaming() / "Plugins" / "old.rb", std::filesystem::perms(0750));
    std::filesystem::permissions(Local() / "PrivatePreferences.json", std::filesystem::perms(0600));
    testing::WriteZip(archive_dir_ / "a.qvl",
                      {{"manifest.json", kManifest},
                       {"qvl_private_prefs.json", R"({"This Computer Only":{"Extensions":{"new":1}}})"},
                       {"qvl_shared_prefs.json",
                        R"({"Shared for All Computers":{"Preferences":{"AutoSave":false}}})"},
                       {"Plugins/new.rb", "new"},
                       {"Templates/New.skp", "new template"},
                       {"Styles/new.style", "new style"}});
  }

  std::filesystem::path Roaming() const { return sketchup_.Roaming(kVersion); }
  std::filesystem::path Local() const { return sketchup_.Local(kVersion); }
  std::filesystem::path archive() const { return archive_dir_ / "a.qvl"; }

  // The key is the path relative to the fixture's folder; the value is the mode as a decimal
  // number, then ":" and the bytes for a regular file or "/" for anything else. A file with mode
  // 0600 that holds "x" becomes "384:x", a folder with mode 0755 becomes "493/".
  State Environment() const {
    State state;
    for (const auto& root : {sketchup_.appdata(), sketchup_.localappdata()}) {
      for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path =
            GenericPathToUtf8(item.path().lexically_relative(sketchup_.dir().path()));
        // Whatever lies below a skipped folder is skipped too, since its path contains the
        // folder's name. The path is relative, so the name of the temporary folder itself plays no
        // part.
        if (path.find("qvl") != std::string::npos) continue;
        const auto mode = static_cast<unsigned>(item.symlink_status().permissions());
        state[path] = std::to_string(mode) +
                      (item.is_regular_file() ? ":" + testing::ReadFileBytes(item.path()) : "/");
      }
    }
    return state;
  }

  Result<std::string> Restore(bool delete_after_answer = false) {
    RestoreServices services{file_system, RealProcessRunner(), ""};
    // Asks for all three parts, which the entry's description later lists as plugins, shortcuts
    // and env.
    RestoreRequest request{archive(), kVersion, {true, true, true}};
    request.delete_after_answer = delete_after_answer;
    return ExecuteRestore(request, sketchup_.locations(), services);
  }
  Result<std::string> Undo(std::string entry = "") {
    return ExecuteUndo({kVersion, std::move(entry)}, sketchup_.locations(), file_system);
  }
  std::vector<HistoryEntry> History() {
    auto entries = ListHistory(RealFileSystem(), Local());
    // A listing that fails marks the test as failed here, and the caller then goes on with an
    // empty list.
    EXPECT_TRUE(entries.ok()) << entries.message();
    return entries.ok() ? std::move(*entries) : std::vector<HistoryEntry>();
  }
  // The program's own names that only a half-done step leaves.
  std::vector<std::string> Debris() const {
    std::vector<std::string> found;
    // Searches the whole fixture folder, roaming and local side alike, because set-aside folders
    // lie beside their targets and history folders lie in the local folder.
    for (const auto& item : std::filesystem::recursive_directory_iterator(sketchup_.dir().path())) {
      const std::string name = PathToUtf8(item.path().filename());
      if (name.find("qvlbak") != std::string::npos || name.ends_with(".partial") ||
          name.ends_with(".deleting") || name.starts_with("qvl_restore")) {
        found.push_back(name);
      }
    }
    return found;
  }
  // Returns void because ASSERT_TRUE leaves the function with a plain return.
  void KeepHistory(int entries) {
    ASSERT_TRUE(SetHistoryEntriesToKeep(RealFileSystem(), Local(), entries).ok());
  }

  // Public so a test can arm it with FailOn before calling Restore() or Undo().
  FaultyFileSystem file_system;
  testing::SketchUpFixture sketchup_;

 private:
  testing::ScopedTempDir archive_dir_;
};

TEST(RestoreHistory, UndoGivesBackTheEnvironmentByteForByteAndCanItselfBeUndone) {
  HistoryTarget target;
  const State before = target.Environment();
  ASSERT_EQ(target.Restore().value(), "环境部署完毕");
  const State restored = target.Environment();
  // Without a real change here, the comparison with `before` after the undo would hold even if
  // undo did nothing.
  ASSERT_NE(restored, before);
  ASSERT_EQ(target.History().size(), 1u);
  // Copied, not bound by reference: History() returns a temporary list that is gone at the end of
  // this statement.
  const Json description = target.History().front().description;
  EXPECT_EQ(description["archive"], "a.qvl");
  // A SHA-256 is 32 bytes, so 64 hex digits; only the length is checked, which still tells a
  // digest from the "" of an unreadable archive.
  EXPECT_EQ(description["archive_sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(description["parts"], Json::parse(R"(["plugins","shortcuts","env"])"));
  EXPECT_EQ(description["version"], "2024");
  EXPECT_EQ(target.Debris(), std::vector<std::string>());

  const std::string first = target.History().front().id;
  EXPECT_EQ(target.Undo().value(), "已撤销到 " + first + " 之前的环境");
  EXPECT_EQ(target.Environment(), before);
  // The entry put back is gone; what the undo replaced is the newest.
  ASSERT_EQ(target.History().size(), 1u);
  EXPECT_NE(target.History().front().id, first);
  EXPECT_EQ(target.History().front().description["kind"], "undo");

  // Undoing the undo's own entry leads back to the restored state, so an undo must save what it
  // replaces as completely as a restore does.
  EXPECT_TRUE(target.Undo(target.History().front().id).ok());
  EXPECT_EQ(target.Environment(), restored);
  EXPECT_EQ(target.Debris(), std::vector<std::string>());
}

TEST(RestoreHistory, KeepsTheNewestEntriesUpToTheSettingAndNoneAtZero) {
  HistoryTarget target;
  // With a limit of 2, the third restore pushes out ids[0] and the fourth ids[1], which leaves
  // ids[3] and ids[2], newest first.
  target.KeepHistory(2);
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(target.Restore().ok());
    // Read right after each restore, while the entry just made is the first of the list.
    ids.push_back(target.History().front().id);
  }
  std::vector<std::string> listed;
  for (const HistoryEntry& entry : target.History()) listed.push_back(entry.id);
  EXPECT_EQ(listed, (std::vector<std::string>{ids[3], ids[2]}));
  EXPECT_GT(target.History().front().bytes, 0u);

  // Zero applies to the entries already there as well: the next restore adds none and removes the
  // two that were kept. Its answer is the plain success sentence, with no remark about the
  // history.
  target.KeepHistory(0);
  ASSERT_EQ(target.Restore().value(), "环境部署完毕");
  EXPECT_TRUE(target.History().empty());
  EXPECT_EQ(target.Debris(), std::vector<std::string>());
}

TEST(RestoreHistory, UnknownEntryOrNoHistoryChangesNothing) {
  HistoryTarget target;
  const State before = target.Environment();
  EXPECT_EQ(target.Undo().message(), "SketchUp 2024 没有恢复历史，无法撤销。");
  ASSERT_TRUE(target.Restore().ok());
  const State restored = target.Environment();
  EXPECT_EQ(target.Undo("nope").kind(), ErrorKind::kNotFound);
  EXPECT_EQ(target.Environment(), restored);
  // Shows that the restore did change something, so the comparison above would have noticed an
  // undo that ran after all.
  EXPECT_NE(restored, before);
}

// An entry names its targets itself: one that is not the version's own
// (a damaged entry, or a folder moved since) is left alone and named.
TEST(RestoreHistory, UndoWritesOnlyIntoTheVersionsOwnFolders) {
  HistoryTarget target;
  ASSERT_TRUE(target.Restore().ok());
  testing::ScopedTempDir elsewhere;
  testing::MakeTree(elsewhere.path(), {{"precious.txt", "mine"}});
  const std::filesystem::path description = target.History().front().folder / "entry.json";
  Json json = Json::parse(testing::ReadFileBytes(description));
  // Points the entry's first folder at a folder outside the version, as plain path text; the other
  // folders and the files of the entry stay as they were written.
  json["folders"][0]["target"] = PathToUtf8(elsewhere.path());
  testing::MakeTree(description.parent_path(), {{"entry.json", json.dump()}});

  auto undone = target.Undo();
  ASSERT_TRUE(undone.ok()) << undone.message();
  // The undo as a whole succeeds, and the answer names the folder it passed over.
  EXPECT_NE(undone->find(PathToUtf8(elsewhere.path()) + " 已不是 SketchUp 2024 的文件夹或设置文件，保持现状"),
            std::string::npos)
      << *undone;
  EXPECT_EQ(testing::FolderNames(elsewhere.path()), std::vector<std::string>{"precious.txt"});
  // The refusal covers that one folder: Templates, another folder of the same entry, still gets
  // its old file back.
  EXPECT_EQ(testing::ReadFileBytes(target.Roaming() / "Templates" / "Old.skp"), "old template");
}

// What the answer says, and that the restore is whole, when moving the old
// content into the history fails at different steps.
TEST(RestoreHistory, AFailingHistoryMoveNeverLeavesHalfAnEntry) {
  // One injected fault and its expected outcome: `operation`, `path_part`, `times` and `kind` go
  // to FailOn, the rest is checked afterwards.
  struct Case {
    const char* name;
    FileOperation operation;
    const char* path_part;
    ErrorKind kind;
    int times;
    const char* note;         // in the answer
    std::size_t entries;      // in the history afterwards
    bool undo_brings_plugins; // the entry holds the old Plugins
  };
  // In the first two cases a folder does not reach the entry, but the entry is still made and can
  // be undone in part. In the last two the entry itself cannot be completed, so the history stays
  // empty.
  const Case cases[] = {
      {"other file system", FileOperation::kRename, "qvl_history", ErrorKind::kCrossDevice, 3,
       "恢复历史所在的磁盘与", 1, false},
      {"one folder refused", FileOperation::kRename, ".partial/folders/0", ErrorKind::kIo, 1,
       "的旧内容未能移入恢复历史，已删除", 1, false},
      {"description not written", FileOperation::kRename, "/entry.json", ErrorKind::kIo, -1,
       "未能保存本次恢复的历史，被替换的旧内容已删除", 0, false},
      {"old bytes not written", FileOperation::kCreateFile, ".partial/files/", ErrorKind::kIo, -1,
       "未能保存本次恢复的历史，被替换的旧内容已删除", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each case, so neither an armed fault nor an entry carries over to the next.
    HistoryTarget target;
    const State before = target.Environment();
    target.file_system.FailOn(c.operation, c.path_part, "Injected (os error 18)", c.times, c.kind);
    auto answer = target.Restore();
    // The restore itself succeeds in each case; trouble with the history shows up as a sentence in
    // the answer.
    ASSERT_TRUE(answer.ok()) << answer.message();
    EXPECT_NE(answer->find(c.note), std::string::npos) << *answer;
    EXPECT_EQ(target.Debris(), std::vector<std::string>());
    ASSERT_EQ(target.History().size(), c.entries);
    if (c.entries == 0) continue;
    // What the entry holds comes back; what it does not is named.
    auto undone = target.Undo();
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_NE(undone->find("没有保留在这条历史中，保持现状"), std::string::npos) << *undone;
    const State after = target.Environment();
    const std::string private_file = "Local/SketchUp/SketchUp 2024/SketchUp/PrivatePreferences.json";
    // The old preference bytes reached the entry although a folder did not. The value compared
    // includes the mode, so the 0600 set by the constructor must be back too.
    EXPECT_EQ(after.at(private_file), before.at(private_file));
  }
}

// The answer comes at the commit point: with the history off the old
// folders are deleted after it, through the journal, by whoever answered or
// by the next start.
TEST(RestoreHistory, DeletionAfterTheAnswerIsJournaledAndFinishedLater) {
  for (const bool next_start : {false, true}) {
    SCOPED_TRACE(next_start);
    HistoryTarget target;
    target.KeepHistory(0);
    ASSERT_EQ(target.Restore(true).value(), "环境部署完毕");
    // The name SetAsideFolderOf gives for Plugins. Folder and journal are both still there after
    // the answer, and the journal is what either branch below works from.
    EXPECT_TRUE(std::filesystem::exists(target.Roaming() / "Plugins_qvlbak_temp"));
    EXPECT_TRUE(std::filesystem::exists(target.Local() / kJournalFileName));
    if (next_start) {
      EXPECT_EQ(RecoverInterruptedRestores(target.file_system, target.sketchup_.locations()),
                "SketchUp 2024: 上次恢复留下的旧文件夹已清理。");
    } else {
      EXPECT_EQ(DeleteLeftBehind(target.file_system, target.Local()), "");
    }
    EXPECT_EQ(target.Debris(), std::vector<std::string>());
  }
}

TEST(RestoreHistory, SettingIsReadLeniently) {
  testing::ScopedTempDir dir;
  const std::filesystem::path local = dir / "SketchUp" / "SketchUp 2024" / "SketchUp";
  // A null text stands for no settings file. A negative number, a number written as a string and
  // text that is not JSON give the default of 3, while 0 is a valid setting and stays 0.
  const struct {
    const char* text;
    int keep;
  } cases[] = {{nullptr, 3}, {R"({"restore_history_per_version":5})", 5},
               {R"({"restore_history_per_version":0})", 0}, {R"({"restore_history_per_version":-1})", 3},
               {R"({"restore_history_per_version":"5"})", 3}, {"not json", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // Clears the file of the case before. On the first turn there is nothing to remove, which
    // std::filesystem::remove answers with false and no exception.
    std::filesystem::remove(SettingsFileOf(local));
    if (c.text != nullptr) testing::MakeTree(dir.path(), {{"SketchUp/qvl_settings.json", c.text}});
    EXPECT_EQ(HistoryEntriesToKeep(RealFileSystem(), local), c.keep);
  }
  // Writing keeps the file's other members; a damaged file is not replaced.
  testing::MakeTree(dir.path(), {{"SketchUp/qvl_settings.json", R"({"other":1})"}});
  ASSERT_TRUE(SetHistoryEntriesToKeep(RealFileSystem(), local, 7).ok());
  // Compared as parsed JSON, so the layout of the written file does not matter.
  EXPECT_EQ(Json::parse(testing::ReadFileBytes(SettingsFileOf(local))),
            Json::parse(R"({"other":1,"restore_history_per_version":7})"));
  testing::MakeTree(dir.path(), {{"SketchUp/qvl_settings.json", "not json"}});
  // Writing refuses a file it cannot parse and leaves its bytes alone, because the other members
  // could not be carried over.
  EXPECT_FALSE(SetHistoryEntriesToKeep(RealFileSystem(), local, 1).ok());
  EXPECT_EQ(testing::ReadFileBytes(SettingsFileOf(local)), "not json");
}

}  // namespace
}  // namespace tidewell
