/*
 * Runs the platform layer against the real system: child processes, the private temporary folder,
 * file operations, file replacement and locks. Tests that touch files work in a scratch folder of
 * their own, act through RealFileSystem() or a FaultyFileSystem, and then compare the bytes, modes
 * or tree left on disk. Expected messages are spelled out with Linux errno numbers and English
 * texts, so they hold for that system and language. ASSERT guards a result before it is
 * dereferenced, while EXPECT lets the test go on.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "platform/file_system.h"
#include "platform/private_temp_dir.h"
#include "platform/process.h"
#include "platform/system_error.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::MakeTree;
using testing::ReadFileBytes;
using testing::ScopedEnvironmentVariable;
using testing::SnapshotTree;
using testing::ScopedTempDir;

// A raw errno value and a std::error_code must lead to the same form, the reason followed by the
// number. 2 is ENOENT and 13 is EACCES.
TEST(SystemError, NamesReasonAndNumber) {
  EXPECT_EQ(SystemErrorText(2), "No such file or directory (os error 2)");
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::permission_denied)),
            "Permission denied (os error 13)");
}

TEST(ProcessRunner, PassesArgumentsUnchangedAndCapturesOutput) {
  // printf repeats its format for each remaining argument, so the bars show where one argument
  // ended. A shell in between would have split "a b", expanded $HOME and run ls.
  auto output = RealProcessRunner().Run({"printf", "%s|", "a b", "$HOME", "\"q\"", ";ls"});
  ASSERT_TRUE(output.ok()) << output.message();
  EXPECT_EQ(output->standard_output, "a b|$HOME|\"q\"|;ls|");
  EXPECT_EQ(output->exit_code, 0);
}

TEST(ProcessRunner, ReportsExitCodeAndProgramsThatCannotStart) {
  // A program that started and then failed is still a successful Run; the failure shows in
  // exit_code alone.
  auto failed = RealProcessRunner().Run({"false"});
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->exit_code, 1);

  auto missing = RealProcessRunner().Run({"tidewell-no-such-program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  // A detached start does not wait for the child, yet it still has to report that there was no
  // program to start.
  EXPECT_FALSE(RealProcessRunner().StartDetached({"tidewell-no-such-program"}).ok());
}

// A program that never ends is killed at the limit, and so is one it left
// running with the output pipe; one that ends in time answers as Run does.
TEST(ProcessRunner, RunWithinStopsAProgramThatOutlivesItsLimit) {
  using namespace std::chrono_literals;
  // The shell leaves one sleep in the background and becomes the other through exec, so two
  // processes of one group hold the output pipe when the 200 ms are over.
  auto hung = RealProcessRunner().RunWithin(
      {"/bin/sh", "-c", "/bin/sleep 300 & exec /bin/sleep 300"}, 200ms);
  // Folding both outcomes into one string makes an unexpected success show up as "finished"
  // instead of asking a good result for its message.
  EXPECT_EQ(hung.ok() ? "finished" : hung.message(), "the program did not finish within 200 ms");

  // The limit is far longer than the command needs, so a slow machine does not turn this into a
  // timeout.
  auto quick = RealProcessRunner().RunWithin({"/bin/sh", "-c", "echo done; exit 3"}, 60s);
  ASSERT_TRUE(quick.ok()) << quick.message();
  EXPECT_EQ(quick->standard_output, "done\n");
  EXPECT_EQ(quick->exit_code, 3);
}

TEST(ProcessRunner, DetachedChildOutlivesTheCall) {
  ScopedTempDir dir;
  const auto marker = dir / "done";
  ASSERT_TRUE(RealProcessRunner().StartDetached({"touch", marker.string()}).ok());
  // StartDetached returns before touch has done its work, so the marker is polled for: 200 rounds
  // of 10 ms give it about two seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(PrivateTempDir, CreatesAFolderClosedToOthersAndRefusesAnOpenOne) {
  ScopedTempDir dir;
  // An empty value counts as unset, which sends PrivateTempDir on to TMPDIR and so into the
  // scratch folder.
  ScopedEnvironmentVariable no_runtime("XDG_RUNTIME_DIR", "");
  ScopedEnvironmentVariable tmpdir("TMPDIR", dir.path().string());

  auto folder = PrivateTempDir();
  ASSERT_TRUE(folder.ok()) << folder.message();
  EXPECT_EQ(folder->parent_path(), dir.path());
  struct stat info;
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  ::chmod(folder->c_str(), 0777);  // as if someone else had prepared it
  // The second call finds the folder already there, which is no error in itself; the permission
  // bits for group and others make it refuse.
  EXPECT_FALSE(PrivateTempDir().ok());
}

TEST(RealFileSystem, ReportsSystemErrorTexts) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"file", "x"}});
  FileSystem& fs = RealFileSystem();

  // A regular file used as a folder in the path gives ENOTDIR, not the ENOENT of a missing name.
  auto through_file = fs.CreateFile(dir / "file" / "child");
  ASSERT_FALSE(through_file.ok());
  EXPECT_EQ(through_file.message(), "Not a directory (os error 20)");
  EXPECT_EQ(fs.ReadWholeFile(dir / "missing").message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs.CreateFile(dir / "file", /*exclusive=*/true).ok());
  // Removing what is not there counts as success, so callers can clean up without looking first.
  EXPECT_TRUE(fs.RemoveFile(dir / "missing").ok());
}

TEST(RealFileSystem, WriteAtPatchesWithoutMovingTheEnd) {
  ScopedTempDir dir;
  auto file = RealFileSystem().CreateFile(dir / "f");
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->Write("abcdef", 6).ok());
  // The patch covers bytes 1 and 2, and the next Write still goes to offset 6 rather than 3:
  // "abcdef" becomes "aXYdef", then "aXYdefg".
  ASSERT_TRUE((*file)->WriteAt(1, "XY", 2).ok());
  ASSERT_TRUE((*file)->Write("g", 1).ok());
  ASSERT_TRUE((*file)->Close().ok());
  EXPECT_EQ(testing::ReadFileBytes(dir / "f"), "aXYdefg");
}

TEST(RealFileSystem, ReadAtLeavesTheSequentialPositionAlone) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"f", "abcdef"}});
  auto file = RealFileSystem().OpenForReading(dir / "f");
  ASSERT_TRUE(file.ok());
  char buffer[8] = {};
  // Two of the six bytes lie at or after offset 4, so a request for eight comes back short.
  ASSERT_EQ(*(*file)->ReadAt(4, buffer, sizeof buffer), 2u);
  EXPECT_EQ(std::string(buffer, 2), "ef");
  // An offset past the end yields zero bytes, not an error.
  EXPECT_EQ(*(*file)->ReadAt(9, buffer, sizeof buffer), 0u);
  ASSERT_EQ(*(*file)->Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  EXPECT_EQ(*(*file)->Size(), 6u);
  // The rest, then the end; also when the data fills the request exactly.
  ASSERT_EQ(*(*file)->Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "def");
  EXPECT_EQ(*(*file)->Read(buffer, sizeof buffer), 0u);
  auto exact = RealFileSystem().OpenForReading(dir / "f");
  ASSERT_TRUE(exact.ok());
  EXPECT_EQ(*(*exact)->Read(buffer, 6), 6u);
  EXPECT_EQ(*(*exact)->Read(buffer, 6), 0u);
  // A short read that does not end where the file ended at opening is not
  // taken as the end: here the file grew in between.
  auto growing = RealFileSystem().OpenForReading(dir / "f");
  ASSERT_TRUE(growing.ok());
  std::ofstream(dir / "f", std::ios::app) << "g";
  // The file had 6 bytes at opening and has 7 now. Reading 7 of the 8 requested must not be
  // remembered as the end, or the "h" added next would be missed.
  EXPECT_EQ(*(*growing)->Read(buffer, sizeof buffer), 7u);
  std::ofstream(dir / "f", std::ios::app) << "h";
  ASSERT_EQ(*(*growing)->Read(buffer, sizeof buffer), 1u);
  EXPECT_EQ(buffer[0], 'h');
}

TEST(RealFileSystem, ListsAndDescribesEntriesWithoutFollowingLinks) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"data/a.rb", "12345"}, {"data/sub/"}, {"store/x"}});
  // Link targets are resolved from the folder holding the link, so this one leads to store beside
  // data, and the next to data/missing, which does not exist.
  std::filesystem::create_directory_symlink("../store", dir / "data/linked");
  std::filesystem::create_symlink("missing", dir / "data/dangling");
  ASSERT_EQ(::mkfifo((dir / "data/fifo").c_str(), 0600), 0);

  auto listed = RealFileSystem().ListFolder(dir / "data");
  ASSERT_TRUE(listed.ok()) << listed.message();
  std::map<std::string, std::pair<EntryKind, std::uint64_t>> entries;
  // Keyed by name because the comparison should not depend on the order in which the folder is
  // listed.
  for (const FolderEntry& entry : *listed) entries[entry.name.string()] = {entry.kind, entry.size};
  EXPECT_EQ(entries, (std::map<std::string, std::pair<EntryKind, std::uint64_t>>{
                         {"a.rb", {EntryKind::kFile, 5}},
                         {"dangling", {EntryKind::kLink, 0}},
                         {"fifo", {EntryKind::kOther, 0}},
                         {"linked", {EntryKind::kLink, 0}},
                         {"sub", {EntryKind::kFolder, 0}}}));

  // The kinds expected for the entry itself and for what it leads to; they differ just for the two
  // links.
  struct Case {
    const char* path;
    EntryKind reported;
    EntryKind followed;
  } const cases[] = {
      {"data/a.rb", EntryKind::kFile, EntryKind::kFile},
      {"data/linked", EntryKind::kLink, EntryKind::kFolder},
      {"data/dangling", EntryKind::kLink, EntryKind::kMissing},
      {"data/fifo", EntryKind::kOther, EntryKind::kOther},
      {"data/none", EntryKind::kMissing, EntryKind::kMissing},
      {"data/a.rb/below", EntryKind::kMissing, EntryKind::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto reported = RealFileSystem().StatusOf(dir / c.path, LinkHandling::kReport);
    auto followed = RealFileSystem().StatusOf(dir / c.path, LinkHandling::kFollow);
    // A missing path is a good result of kind kMissing, even below a regular file as in
    // data/a.rb/below, so callers need not pick apart error codes.
    ASSERT_TRUE(reported.ok() && followed.ok());
    EXPECT_EQ(reported->kind, c.reported);
    EXPECT_EQ(followed->kind, c.followed);
  }
  EXPECT_EQ(RealFileSystem().StatusOf(dir / "data/a.rb", LinkHandling::kReport)->size, 5u);

  auto missing = RealFileSystem().ListFolder(dir / "none");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(RealFileSystem().ListFolder(dir / "data/a.rb").ok());
}

TEST(ReplaceFile, PutsNewBytesInPlaceKeepingModeAndLeavingNothingBeside) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"prefs.json", "old"}});
  // A mode stricter than the usual default for new files, so a replacement that forgot to carry it
  // over would be noticed.
  ASSERT_EQ(::chmod((dir / "prefs.json").c_str(), 0600), 0);

  ASSERT_TRUE(RealFileSystem().ReplaceFile(dir / "prefs.json", "new").ok());
  ASSERT_TRUE(RealFileSystem().ReplaceFile(dir / "fresh.json", "made").ok());

  // Comparing the whole tree also catches a temporary file left behind.
  EXPECT_EQ(SnapshotTree(dir.path()),
            (std::vector<std::pair<std::string, std::string>>{{"fresh.json", "made"},
                                                              {"prefs.json", "new"}}));
  struct stat info;
  ASSERT_EQ(::stat((dir / "prefs.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(ReplaceFile, ReplacesWhatALinkPointsAtAndKeepsTheLink) {
  ScopedTempDir dir;
  MakeTree(dir.path(), {{"real/prefs.json", "old"}, {"home/"}});
  // One link leads to an existing file and the other to a missing one; replacing through the
  // second has to create its target.
  std::filesystem::create_symlink("../real/prefs.json", dir / "home/prefs.json");
  std::filesystem::create_symlink("../real/missing.json", dir / "home/dangling.json");

  ASSERT_TRUE(RealFileSystem().ReplaceFile(dir / "home/prefs.json", "new").ok());
  ASSERT_TRUE(RealFileSystem().ReplaceFile(dir / "home/dangling.json", "made").ok());

  // Links appear as "->" and their target, folders with a trailing slash. Renaming the new file
  // onto the link's own path would show up here as a plain file in home.
  EXPECT_EQ(SnapshotTree(dir.path()),
            (std::vector<std::pair<std::string, std::string>>{
                {"home/", ""},
                {"home/dangling.json", "->../real/missing.json"},
                {"home/prefs.json", "->../real/prefs.json"},
                {"real/", ""},
                {"real/missing.json", "made"},
                {"real/prefs.json", "new"}}));
}

TEST(ReplaceFile, AnyFailedStepLeavesTheOldFileAndNoTemporaryOne) {
  struct Case {
    const char* name;
    FileOperation operation;
  } const cases[] = {
      {"create", FileOperation::kCreateFile},   {"mode", FileOperation::kSetPermissions},
      {"write", FileOperation::kWrite},         {"sync", FileOperation::kSync},
      {"close", FileOperation::kClose},         {"rename", FileOperation::kRename},
  };
  // Each step of a replacement fails once, in a fresh folder, so what one case leaves cannot hide
  // a fault in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    MakeTree(dir.path(), {{"prefs.json", "old"}});
    FaultyFileSystem file_system;
    file_system.FailOn(c.operation, ".qvl-");
    Status replaced = file_system.ReplaceFile(dir / "prefs.json", "new");
    ASSERT_FALSE(replaced.ok());
    // The injected text must come back unchanged, which shows that the chosen step failed and not
    // some other one.
    EXPECT_EQ(replaced.message(), testing::kInjectedErrorText);
    EXPECT_EQ(SnapshotTree(dir.path()),
              (std::vector<std::pair<std::string, std::string>>{{"prefs.json", "old"}}));
  }
}

TEST(FileLock, IsExclusiveUntilReleasedAndSurvivesRemovalOfItsFile) {
  ScopedTempDir dir;
  const std::filesystem::path path = dir / "restore.lock";
  auto first = RealFileSystem().Lock(path);
  ASSERT_TRUE(first.ok()) << first.message();
  ASSERT_NE(*first, nullptr);
  // A lock that is already held is a good result holding null, which keeps "busy" apart from a
  // real error.
  auto second = RealFileSystem().Lock(path);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, nullptr);

  // The holder removes the file and lets go; a new lock is on a new file.
  std::filesystem::remove(path);
  // The file goes before the lock does. In the other order, someone could take the lock in between
  // and have its file removed.
  first->reset();
  auto third = RealFileSystem().Lock(path);
  ASSERT_TRUE(third.ok());
  EXPECT_NE(*third, nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));

  // Another process sees it too.
  const int status = std::system(("flock -n '" + path.string() + "' true").c_str());
  // flock -n gives up at once with a nonzero status when the lock is taken. The same command
  // succeeding after the release shows that the lock was the reason.
  EXPECT_NE(status, 0);
  third->reset();
  EXPECT_EQ(std::system(("flock -n '" + path.string() + "' true").c_str()), 0);
}

}  // namespace
}  // namespace tidewell
