// The restore history's commands as the page calls them: listing, undo,
// deleting an entry and the number kept.
#include <gtest/gtest.h>

#include "base/path_text.h"
#include "restore/restore_history.h"
#include "restore/restore_journal.h"
#include "shell/command_table.h"
#include "support/faulty_file_system.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"

namespace tidewell {
namespace {

using Tree = std::vector<std::pair<std::string, std::string>>;

// Sets up one SketchUp version holding the plugin old.rb and an archive holding only new.rb. The
// plugins folder thus tells which state is in force: new.rb after a restore, old.rb once that
// restore is undone.
class HistoryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    sketchup_.AddVersion("2024", "{}", "{}");
    sketchup_.AddRoamingFiles("2024", {{"Plugins/old.rb", "old"}});
    testing::WriteZip(archive_, {{"manifest.json", R"({"payload":{"has_plugins":true}})"},
                                 {"Plugins/new.rb", "new"}});
  }

  // Plays the page's part: dispatches, then runs the deletion a command left for after its answer.
  // The callback is emptied first because commands such as the listing do not set it, and one left
  // from an earlier call would run again.
  CommandAnswer Call(std::string_view name, const Json& arguments) {
    context_.after_answer = {};
    CommandAnswer answer = Dispatch(name, arguments, context_);
    if (context_.after_answer) context_.after_answer();
    return answer;
  }

  // A failed ASSERT leaves only this helper, not the test that called it; the test's own checks
  // still run afterwards.
  void Restore() {
    CommandAnswer restored = Call("execute_restore", {{"filePath", PathToUtf8(archive_)},
                                                      {"suVersion", "2024"},
                                                      {"restorePlugins", true},
                                                      {"restoreShortcuts", false},
                                                      {"restoreEnv", false}});
    ASSERT_TRUE(restored.ok) << restored.value;
  }

  // Gives the entries of the first listed version, or an empty array when there are none, so
  // callers can check the size before they index.
  Json Entries() {
    CommandAnswer listed = Call("list_restore_history", Json::object());
    EXPECT_TRUE(listed.ok) << listed.value;
    const Json* entries = FindJsonPointer(listed.value, "/versions/0/entries");
    return entries != nullptr ? *entries : Json::array();
  }

  Tree Plugins() const { return testing::SnapshotTree(sketchup_.Roaming("2024") / "Plugins"); }

  // The order of these members matters. environment_ is made from sketchup_ and archive_ from
  // dir_, so each must be declared after its source; destruction then runs the other way round.
  testing::SketchUpFixture sketchup_;
  testing::SketchUpFixture::EnvironmentScope environment_ = sketchup_.UseAsEnvironment();
  testing::ScopedTempDir dir_;
  // A name outside ASCII, which the history entry must later report unchanged.
  std::filesystem::path archive_ = dir_ / PathFromUtf8("工作站.qvl");
  CommandContext context_;
};

// Restore, the listing the settings show, undo from it, and the undo's own
// entry, which puts the restored environment back in turn.
TEST_F(HistoryCommands, ListUndoAndUndoTheUndo) {
  Restore();
  CommandAnswer listed = Call("list_restore_history", Json::object());
  ASSERT_TRUE(listed.ok) << listed.value;
  EXPECT_EQ(listed.value["keep"], kDefaultHistoryPerVersion);
  ASSERT_EQ(listed.value["versions"].size(), 1u);
  const Json& version = listed.value["versions"][0];
  EXPECT_EQ(version["version"], "2024");
  ASSERT_EQ(version["entries"].size(), 1u);
  const Json& entry = version["entries"][0];
  EXPECT_EQ(entry["kind"], "restore");
  EXPECT_EQ(entry["archive"], "工作站.qvl");
  EXPECT_EQ(entry["parts"], Json::array({"plugins"}));
  // The replaced old.rb is 3 bytes long, so anything above 3 shows that more than the plugin is
  // counted.
  EXPECT_GT(entry["bytes"].get<std::uint64_t>(), 3u);  // old.rb and the description
  // With a single entry, the version's total equals that entry's size.
  EXPECT_EQ(version["bytes"], entry["bytes"]);

  // Copied out as a string, as it is needed after the entry itself has left the history.
  const std::string id = entry["id"];
  CommandAnswer undone = Call("undo_restore", {{"suVersion", "2024"}, {"entry", id}});
  ASSERT_TRUE(undone.ok) << undone.value;
  EXPECT_EQ(undone.value, "已撤销到 " + id + " 之前的环境");
  EXPECT_EQ(Plugins(), (Tree{{"old.rb", "old"}}));

  // Still one entry, but another one: the restore's entry was used up and the undo added its own,
  // which points back through undo_of.
  const Json after = Entries();
  ASSERT_EQ(after.size(), 1u);  // the entry put back left the history
  EXPECT_EQ(after[0]["kind"], "undo");
  EXPECT_EQ(after[0]["undo_of"], id);
  ASSERT_TRUE(Call("undo_restore", {{"suVersion", "2024"}, {"entry", after[0]["id"]}}).ok);
  EXPECT_EQ(Plugins(), (Tree{{"new.rb", "new"}}));
  // Nothing is left for a later start to finish.
  EXPECT_FALSE(std::filesystem::exists(sketchup_.Local("2024") / kJournalFileName));
}

TEST_F(HistoryCommands, DeleteTakesOneEntryOutAndItsFilesGo) {
  Restore();
  // The second restore gives a second entry. They are listed newest first, so entries[1] belongs
  // to the first restore.
  Restore();
  const Json entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string older = entries[1]["id"];

  CommandAnswer deleted =
      Call("delete_restore_history_entry", {{"suVersion", "2024"}, {"entry", older}});
  ASSERT_TRUE(deleted.ok) << deleted.value;
  EXPECT_EQ(deleted.value, "已删除恢复历史 " + older);
  const Json left = Entries();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["id"], entries[0]["id"]);
  // An entry's folder bears its id as name, so after the deletion the history folder must hold
  // just the id that is left.
  std::vector<std::string> kept;  // nothing half-deleted stays beside it
  for (const auto& item :
       std::filesystem::directory_iterator(HistoryFolderOf(sketchup_.Local("2024")))) {
    kept.push_back(PathToUtf8(item.path().filename()));
  }
  EXPECT_EQ(kept, std::vector<std::string>{left[0]["id"].get<std::string>()});
  EXPECT_FALSE(std::filesystem::exists(sketchup_.Local("2024") / kJournalFileName));

  // A repeated deletion is an error that names the version and the entry, not a silent success.
  // The deleted entry can no longer be undone either.
  CommandAnswer again =
      Call("delete_restore_history_entry", {{"suVersion", "2024"}, {"entry", older}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value, "SketchUp 2024 的恢复历史中没有 " + older + "，它可能已被删除。");
  EXPECT_FALSE(Call("delete_restore_history_entry", {{"suVersion", "2024"}, {"entry", ""}}).ok);
  EXPECT_FALSE(Call("undo_restore", {{"suVersion", "2024"}, {"entry", older}}).ok);
  // Neither the deletion nor the refused calls touched the installed plugins.
  EXPECT_EQ(Plugins(), (Tree{{"new.rb", "new"}}));
}

// A program holding a file of the entry (Windows refuses the move): the
// entry stays listed and whole, and nothing waits in a journal.
TEST_F(HistoryCommands, AnEntryThatCannotBeMovedOutStaysWhole) {
  Restore();
  const Json entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  testing::FaultyFileSystem file_system;
  // An entry is moved out by a rename to a name with .deleting before its files are deleted.
  // Failing that rename stops the deletion at its first step.
  file_system.FailOn(testing::FileOperation::kRename, ".deleting");
  context_.file_system = &file_system;

  CommandAnswer refused =
      Call("delete_restore_history_entry", {{"suVersion", "2024"}, {"entry", entries[0]["id"]}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, std::string("无法删除这条恢复历史，其中可能有文件被其他程序打开: ") +
                               testing::kInjectedErrorText);
  // Back to the real file system before the history is read again. The faulty one is local to this
  // test, while context_ outlives it.
  context_.file_system = &RealFileSystem();
  EXPECT_EQ(Entries(), entries);
  EXPECT_FALSE(std::filesystem::exists(sketchup_.Local("2024") / kJournalFileName));
  // Being listed is not enough: the undo shows that the entry's files are still complete.
  ASSERT_TRUE(Call("undo_restore", {{"suVersion", "2024"}, {"entry", entries[0]["id"]}}).ok);
  EXPECT_EQ(Plugins(), (Tree{{"old.rb", "old"}}));
}

TEST_F(HistoryCommands, TheNumberKeptIsASettingOfEveryVersion) {
  // Zero is a valid number and keeps no history at all: the restore below succeeds but leaves no
  // entry.
  CommandAnswer set = Call("set_restore_history_keep", {{"keep", 0}});
  ASSERT_TRUE(set.ok) << set.value;
  EXPECT_EQ(Call("list_restore_history", Json::object()).value["keep"], 0);
  Restore();
  EXPECT_EQ(Entries(), Json::array());
  // Both sides of the range: 101 is one above the limit and is refused by the command, -1 already
  // by the decoding of counts, and 100 is accepted and answered back.
  EXPECT_FALSE(Call("set_restore_history_keep", {{"keep", 101}}).ok);
  EXPECT_FALSE(Call("set_restore_history_keep", {{"keep", -1}}).ok);
  EXPECT_EQ(Call("set_restore_history_keep", {{"keep", 100}}).value, 100);
}

}  // namespace
}  // namespace tidewell
