/*
 * Checks file-type registration on a freedesktop system against real files in a temporary tree,
 * with a fake runner in place of the database update tools. Each test builds a Desktop, takes a
 * FreedesktopFileTypes from it, calls Register or Unregister and then checks what is on disk. A
 * wrapping file system makes chosen operations fail, to show what a half-done registration leaves
 * behind. Much of the checking is about mimeapps.list, because it holds the user's own text, which
 * has to survive both binding and unbinding.
 */
#include "integration/freedesktop_file_types.h"

#include <gtest/gtest.h>

#include "integration/desktop_entry.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ReadFileBytes;
using testing::ScopedTempDir;

const ArchiveHandler kHandler{"/home/u/.local/share/Quorvel SketchUp Tidewell/p", std::nullopt};

// The tests declare this before the types object, so the folder and the runner outlive the object
// that was given them. Neither "data" nor "config" exists until a test or the registration creates
// it.
struct Desktop {
  ScopedTempDir dir;
  testing::FakeProcessRunner runner;
  XdgUserFolders folders() const { return {dir / "data", dir / "config"}; }
  FreedesktopFileTypes Types(FileSystem& file_system = RealFileSystem()) {
    return FreedesktopFileTypes(folders(), file_system, runner);
  }
};

TEST(FreedesktopFileTypes, RegistersTypeEntryAndDefault) {
  Desktop desktop;
  auto types = desktop.Types();
  // The list is written after the types object exists, so "# keep" can survive Register only if
  // the file is read at the time of the call and not at construction.
  testing::MakeTree(desktop.dir.path(), {{"config/mimeapps.list", "# keep\n"}});
  EXPECT_FALSE(types.IsRegistered());

  ASSERT_TRUE(types.Register(kHandler).ok());
  EXPECT_TRUE(types.IsRegistered());
  // The snapshot covers the whole tree, folders included (a trailing slash and empty content), so
  // a stray file would fail the comparison too. The list had no default group, so a blank line,
  // the header and our line are appended after "# keep".
  EXPECT_EQ(testing::SnapshotTree(desktop.dir.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"config/", ""},
                {"config/mimeapps.list",
                 "# keep\n\n[Default Applications]\n"
                 "application/x-qvl=Quorvel.BackupFile.desktop;\n"},
                {"data/", ""},
                {"data/applications/", ""},
                {"data/applications/Quorvel.BackupFile.desktop",
                 DesktopEntryText(kHandler, "application/x-qvl").value()},
                {"data/mime/", ""},
                {"data/mime/packages/", ""},
                {"data/mime/packages/Quorvel.BackupFile.xml", MimePackageText()},
            }));

  // Exactly two runs are recorded here although Register came first, so updating the databases is
  // left to Refresh. Callers have to call it after a change.
  types.Refresh();
  EXPECT_EQ(desktop.runner.runs(),
            (std::vector<std::vector<std::string>>{
                {"update-mime-database", (desktop.dir / "data/mime").string()},
                {"update-desktop-database", (desktop.dir / "data/applications").string()}}));

  // Both of our files go, but the folders stay, and so does the group header: unbinding drops just
  // the type line, not the group that was added for it.
  types.Unregister();
  EXPECT_FALSE(types.IsRegistered());
  EXPECT_EQ(testing::SnapshotTree(desktop.dir.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"config/", ""},
                {"config/mimeapps.list", "# keep\n\n[Default Applications]\n"},
                {"data/", ""},
                {"data/applications/", ""},
                {"data/mime/", ""},
                {"data/mime/packages/", ""},
            }));
}

// Ours stands second behind ark.desktop, and that state must not read as registered. Unregister
// still has to take our item out of the middle of the list, leaving ark.desktop as the default.
TEST(FreedesktopFileTypes, AnotherProgramsDefaultIsNotOursAndSurvivesUnregister) {
  Desktop desktop;
  const std::string others =
      "[Default Applications]\napplication/x-qvl=ark.desktop;Quorvel.BackupFile.desktop;\n";
  testing::MakeTree(desktop.dir.path(), {{"config/mimeapps.list", others}});
  auto types = desktop.Types();
  EXPECT_FALSE(types.IsRegistered());
  types.Unregister();
  EXPECT_EQ(ReadFileBytes(desktop.dir / "config/mimeapps.list"),
            "[Default Applications]\napplication/x-qvl=ark.desktop;\n");
}

TEST(FreedesktopFileTypes, UnregisterGivesThePreviousDefaultBack) {
  Desktop desktop;
  // This is already in the form the editor writes: no blanks around "=", and a semicolon after
  // each item. That is why the text can come back byte for byte below; a type line spelled
  // differently would return with the same handlers but in this form.
  const std::string before =
      "[Default Applications]\ntext/plain=gedit.desktop;\n"
      "application/x-qvl=ark.desktop;file-roller.desktop;\n";
  testing::MakeTree(desktop.dir.path(), {{"config/mimeapps.list", before}});
  auto types = desktop.Types();

  ASSERT_TRUE(types.Register(kHandler).ok());
  EXPECT_TRUE(types.IsRegistered());
  // The type line keeps its place below text/plain; ours is put in front and the two earlier
  // handlers follow in their old order, which is what makes the way back possible.
  EXPECT_EQ(ReadFileBytes(desktop.dir / "config/mimeapps.list"),
            "[Default Applications]\ntext/plain=gedit.desktop;\n"
            "application/x-qvl=Quorvel.BackupFile.desktop;ark.desktop;file-roller.desktop;\n");
  // Binding again changes nothing more.
  ASSERT_TRUE(types.Register(kHandler).ok());

  // One Unregister must be enough after two Register calls, so the second call may not list our
  // entry twice.
  types.Unregister();
  EXPECT_FALSE(types.IsRegistered());
  EXPECT_EQ(ReadFileBytes(desktop.dir / "config/mimeapps.list"), before);
}

// A desktop entry is read line by line, so a line break in the path would end its line early. The
// empty tree shows that the path is checked before even the MIME package folder is created.
TEST(FreedesktopFileTypes, RefusesAProgramPathTheEntryCannotHoldBeforeWritingAnything) {
  Desktop desktop;
  const Status status = desktop.Types().Register({"/home/u/line\nbreak/p", std::nullopt});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "注册打开指令失败: " + std::string(kPathNotInDesktopEntry));
  EXPECT_TRUE(testing::SnapshotTree(desktop.dir.path()).empty());
}

TEST(FreedesktopFileTypes, EditsALinkedMimeAppsListThroughTheLink) {
  Desktop desktop;
  // The trailing slash makes "config/" an empty folder, which has to exist before a link can be
  // created in it.
  testing::MakeTree(desktop.dir.path(), {{"dotfiles/mimeapps.list", "# mine\n"}, {"config/", ""}});
  std::filesystem::create_symlink(desktop.dir / "dotfiles/mimeapps.list",
                                  desktop.dir / "config/mimeapps.list");
  auto types = desktop.Types();
  ASSERT_TRUE(types.Register(kHandler).ok());
  // Renaming a temporary file over the link would put a plain file in its place and cut off the
  // copy in "dotfiles", so the edit has to land on the link's target.
  EXPECT_TRUE(std::filesystem::is_symlink(desktop.dir / "config/mimeapps.list"));
  EXPECT_TRUE(types.IsRegistered());
}

TEST(FreedesktopFileTypes, ReportsTheStepThatFailedAndKeepsTheUsersList) {
  // `operation` and `path_part` together pick the step that fails, and `message` is what Register
  // must then answer. The three list cases share one prefix because reading, writing the temporary
  // file and renaming it all belong to the same step for the user.
  struct Case {
    const char* name;
    FileOperation operation;
    const char* path_part;
    const char* message;
  } cases[] = {
      {"package", FileOperation::kCreateDirectories, "mime/packages",
       "注册 ProgID 失败: Input/output error (os error 5)"},
      {"desktop entry", FileOperation::kWrite, "applications/.qvl-",
       "注册打开指令失败: Input/output error (os error 5)"},
      {"reading the list", FileOperation::kRead, "mimeapps.list",
       "注册后缀失败: Input/output error (os error 5)"},
      {"writing the list", FileOperation::kWrite, "config/.qvl-",
       "注册后缀失败: Input/output error (os error 5)"},
      {"replacing the list", FileOperation::kRename, "mimeapps.list",
       "注册后缀失败: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Desktop desktop;
    // The list has content but no default group, so a successful edit would change it; identical
    // bytes afterwards prove that the failed one did not reach it.
    testing::MakeTree(desktop.dir.path(), {{"config/mimeapps.list", "text/plain=a;\n"}});
    FaultyFileSystem file_system;
    file_system.FailOn(c.operation, c.path_part);
    auto types = desktop.Types(file_system);
    const Status status = types.Register(kHandler);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), c.message);
    EXPECT_EQ(ReadFileBytes(desktop.dir / "config/mimeapps.list"), "text/plain=a;\n");
    // In the list cases the failure concerns the list and not the package or the desktop entry,
    // and the type must still not count as registered.
    EXPECT_FALSE(types.IsRegistered());
    // No temporary file is left behind.
    for (const auto& [path, content] : testing::SnapshotTree(desktop.dir.path())) {
      EXPECT_FALSE(path.ends_with(".tmp")) << path;
    }
  }

  // A folder where the list should be is refused, not replaced.
  Desktop desktop;
  // The trailing slash creates a folder with the list's name.
  testing::MakeTree(desktop.dir.path(), {{"config/mimeapps.list/", ""}});
  const Status status = desktop.Types().Register(kHandler);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "注册后缀失败: Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(desktop.dir / "config/mimeapps.list"));
}

}  // namespace
}  // namespace tidewell
