// The Windows platform layer, run under Wine here and on Windows itself.
#include "platform/windows_api.h"
#include <shellapi.h>

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "platform/command_line_windows.h"
#include "platform/environment_variables.h"
#include "platform/file_system.h"
#include "platform/private_temp_dir.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/system_error.h"
#include "platform/tree_scan.h"
#include "platform/windows_text.h"
#include "support/file_attributes.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

// What the child's C runtime makes of the command line we build.
std::vector<std::string> ParsedBack(const std::wstring& command_line) {
  // CommandLineToArgvW reads the first word by simpler rules than the rest, without backslash
  // escapes, so the cases keep plain names there.
  int count = 0;
  wchar_t** parsed = ::CommandLineToArgvW(command_line.c_str(), &count);
  std::vector<std::string> arguments;
  // The strings live in the block that LocalFree releases, so they are copied out as UTF-8 first.
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(parsed[i]));
  ::LocalFree(parsed);
  return arguments;
}

TEST(WindowsCommandLine, EveryArgumentArrivesWhole) {
  // Covers what quoting can lose: an empty argument vanishes unless written as a pair of quotes,
  // and backslashes count as escapes just before a quote. An argument such as "with space\" needs
  // quotes around it, so its last backslash must be doubled or it would swallow the closing one.
  const std::vector<std::vector<std::string>> cases = {
      {"tasklist", "/FI", "IMAGENAME eq sketchup.exe", "/NH"},
      {"x", "", "a\"b", "\"", "trailing\\", "with space\\", "a\\\\\"b", "\\\\server\\share"},
      {"x", "备份 文件.qvl", "tab\there", "multi\\\\\\\"quote"},
  };
  for (const auto& argv : cases) {
    // Names the failing case by its last argument.
    SCOPED_TRACE(argv.back());
    EXPECT_EQ(ParsedBack(WindowsCommandLine(argv)), argv);
  }
}

// cmd and explorer parse their command lines themselves: what the caller
// quoted for them reaches them as it is.
TEST(WindowsCommandLine, CmdAndExplorerGetTheirArgumentsAsQuotedByTheCaller) {
  // The usual quoting would put backslashes before the inner quotes, which explorer does not read
  // as escapes.
  EXPECT_EQ(WindowsCommandLine({"explorer", "/select,\"D:\\a,b\\x.qvl\""}),
            L"explorer /select,\"D:\\a,b\\x.qvl\"");
  EXPECT_EQ(WindowsCommandLine({"C:\\Windows\\System32\\cmd.exe", "/d", "/s", "/c",
                                "\"\"C:\\a b\\u.bat\" \"x&y\"\""}),
            L"C:\\Windows\\System32\\cmd.exe /d /s /c \"\"C:\\a b\\u.bat\" \"x&y\"\"");
  // Comma, semicolon and equals sign separate arguments for cmd just as a space does, so text
  // without any space still needs the quotes.
  EXPECT_EQ(QuoteCmdArgument("C:\\a,b;c=d"), "\"C:\\a,b;c=d\"");
}

TEST(WindowsCommandLine, WindowsToolsComeFromTheSystemFolder) {
  // The folders are asked from the system, as Windows need not be installed on drive C.
  wchar_t system[MAX_PATH] = {}, windows[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  // A bare name gains ".exe", one that already has it does not gain a second, and explorer is
  // looked for in the Windows folder instead of the system folder. A full path stays as it is.
  EXPECT_EQ(WindowsProgramFile("curl"), std::wstring(system) + L"\\curl.exe");
  EXPECT_EQ(WindowsProgramFile("ie4uinit.exe"), std::wstring(system) + L"\\ie4uinit.exe");
  EXPECT_EQ(WindowsProgramFile("explorer"), std::wstring(windows) + L"\\explorer.exe");
  EXPECT_EQ(WindowsProgramFile("D:\\新 版\\x.exe"), L"D:\\新 版\\x.exe");
}

// A program named like a Windows tool in the folder the program was started
// from (Downloads, typically) never runs: neither when the tool is started
// nor when the tool (cmd) starts another one (timeout) by name.
TEST(WindowsProcess, ProgramsPlantedInTheCurrentFolderNeverRun) {
  testing::ScopedTempDir dir;
  const auto planted = RunningProgramPath().value().parent_path() / "tidewell_test_new_version.exe";
  for (const char* name : {"cmd.exe", "timeout.exe"}) std::filesystem::copy_file(planted, dir / name);
  // The file named here is what the test looks for as the sign that a planted copy ran.
  testing::ScopedEnvironmentVariable marker("TIDEWELL_TEST_MARKER", PathToUtf8(dir / "planted ran"));
  // The current folder belongs to the whole process. It is put back right after the run and before
  // the first ASSERT, which could leave the test early and strand later tests in a folder about to
  // be deleted.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());

  // Run looks up cmd, and cmd looks up timeout by itself, so one command covers both searches. The
  // single & runs echo whatever timeout returns.
  auto ran = RealProcessRunner().Run({"cmd", "/c", "timeout /t 0 /nobreak > nul & echo real"});
  std::filesystem::current_path(previous);
  ASSERT_TRUE(ran.ok()) << ran.message();
  EXPECT_EQ(ran->standard_output, "real\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "planted ran"));
}

TEST(WindowsProcess, RunsCollectsOutputAndExitCode) {
  auto echoed = RealProcessRunner().Run({"cmd", "/c", "echo hello"});
  ASSERT_TRUE(echoed.ok()) << echoed.message();
  EXPECT_EQ(echoed->standard_output, "hello\r\n");
  EXPECT_EQ(echoed->exit_code, 0);

  // The exit code is passed on as data; a nonzero one does not make Run fail.
  auto failed = RealProcessRunner().Run({"cmd", "/c", "exit 3"});
  ASSERT_TRUE(failed.ok()) << failed.message();
  EXPECT_EQ(failed->exit_code, 3);
}

// A program that never ends is ended at the limit, and so is the program it
// started, which holds the same output pipe; one that ends in time answers as
// Run does.
TEST(WindowsProcess, RunWithinStopsAProgramThatOutlivesItsLimit) {
  using namespace std::chrono_literals;
  // The inner cmd counts from 0 to 1 in steps of 0 and so never gets there. It is a grandchild of
  // the test, which means that ending the outer cmd alone would leave it running.
  auto hung =
      RealProcessRunner().RunWithin({"cmd", "/c", "cmd /c for /l %i in (0,0,1) do @rem"}, 500ms);
  EXPECT_EQ(hung.ok() ? "finished" : hung.message(), "the program did not finish within 500 ms");

  // There is no space before the & because echo would print it, and the output would then be "done
  // " with a trailing blank.
  auto quick = RealProcessRunner().RunWithin({"cmd", "/c", "echo done& exit 3"}, 60s);
  ASSERT_TRUE(quick.ok()) << quick.message();
  EXPECT_EQ(quick->standard_output, "done\r\n");
  EXPECT_EQ(quick->exit_code, 3);
}

TEST(WindowsProcess, MissingProgramFailsWithTheSystemText) {
  auto missing = RealProcessRunner().Run({"no-such-program-tidewell"});
  ASSERT_FALSE(missing.ok());
  // Just the end is compared, since the reason before it comes in the language of the system.
  EXPECT_TRUE(missing.message().ends_with("(os error 2)")) << missing.message();
  Status detached = RealProcessRunner().StartDetached({"no-such-program-tidewell"});
  EXPECT_TRUE(detached.message().ends_with("(os error 2)")) << detached.message();
}

TEST(WindowsSystemError, TextsCarryTheWindowsCode) {
  EXPECT_TRUE(SystemErrorText(ERROR_FILE_NOT_FOUND).ends_with(" (os error 2)"));
  // A portable errc value has to lead to the same Windows text as the native code, so callers may
  // pass either kind.
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory)),
            SystemErrorText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(SystemErrorText(std::error_code(ERROR_ACCESS_DENIED, std::system_category())),
            SystemErrorText(ERROR_ACCESS_DENIED));
  const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
  EXPECT_TRUE(text.ends_with(" (os error 5)")) << text;
  EXPECT_GT(text.find(" (os error 5)"), 0u);  // a reason comes first
  // Windows ends its messages with a full stop and a line break. Both this check and the next make
  // sure that the break does not end up between the reason and the number.
  EXPECT_EQ(text.find(".  ("), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(WindowsFileSystem, ReadsWritesAndReplacesChineseNamedFiles) {
  testing::ScopedTempDir dir;
  FileSystem& files = RealFileSystem();
  // A name with Chinese characters and a space fails if a path passes through the narrow code page
  // on its way to the system.
  const auto name = dir / PathFromUtf8("模板 1.skp");
  ASSERT_TRUE(files.WriteWholeFile(name, "first").ok());
  EXPECT_EQ(testing::ReadFileBytes(name), "first");

  auto exclusive = files.CreateFile(name, true);
  ASSERT_FALSE(exclusive.ok());
  // 80 is ERROR_FILE_EXISTS, the answer to an exclusive creation over an existing file.
  EXPECT_TRUE(exclusive.message().ends_with("(os error 80)")) << exclusive.message();

  auto created = files.CreateFile(dir / "b.bin");
  ASSERT_TRUE(created.ok());
  ASSERT_TRUE((*created)->Write("abcdef", 6).ok());
  // The same sequence as on POSIX: the patch at offset 1 must leave the next Write at offset 6.
  ASSERT_TRUE((*created)->WriteAt(1, "XY", 2).ok());
  ASSERT_TRUE((*created)->Write("g", 1).ok());
  ASSERT_TRUE((*created)->Sync().ok());
  ASSERT_TRUE((*created)->Close().ok());
  EXPECT_EQ(testing::ReadFileBytes(dir / "b.bin"), "aXYdefg");

  ASSERT_TRUE(files.Rename(dir / "b.bin", name).ok());  // replaces the existing file
  auto reading = files.OpenForReading(name);
  ASSERT_TRUE(reading.ok());
  char buffer[8] = {};
  // Offset 5 of 7 bytes leaves "fg". The Read that follows must still start at 0, although a
  // positioned ReadFile on an ordinary handle moves the file pointer.
  EXPECT_EQ((*reading)->ReadAt(5, buffer, sizeof buffer).value(), 2u);
  EXPECT_EQ(std::string(buffer, 2), "fg");
  EXPECT_EQ((*reading)->Read(buffer, 3).value(), 3u);
  EXPECT_EQ(std::string(buffer, 3), "aXY");
  EXPECT_EQ((*reading)->Size().value(), 7u);
  // Reading exactly at the end is zero bytes and not a failure, though Windows may report the end
  // of file as an error for a positioned read.
  EXPECT_EQ((*reading)->ReadAt(7, buffer, 1).value(), 0u);

  auto missing = files.OpenForReading(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.message().ends_with("(os error 2)")) << missing.message();
  EXPECT_TRUE(files.RemoveFile(dir / "missing").ok());
  ASSERT_TRUE(files.CopyFile(name, dir / "copy").ok());
  EXPECT_EQ(testing::ReadFileBytes(dir / "copy"), "aXYdefg");
}

// Past MAX_PATH every operation still reaches the right file: mingw's own
// calls would fail there or, listing a folder, list the current one instead.
TEST(WindowsFileSystem, PathsLongerThan260CharactersWorkThroughout) {
  testing::ScopedTempDir dir;
  FileSystem& files = RealFileSystem();
  // The length is counted in UTF-16 units, as MAX_PATH is. Each folder adds 19 of them and a
  // separator, until the path has at least 300.
  std::filesystem::path deep = dir.path();
  while (deep.native().size() < 300) deep /= PathFromUtf8("长长的文件夹名字_0123456789");
  ASSERT_TRUE(files.CreateDirectories(deep).ok());
  ASSERT_TRUE(files.WriteWholeFile(deep / "a.rb", "long").ok());
  ASSERT_TRUE(files.Rename(deep / "a.rb", deep / "b.rb").ok());
  EXPECT_EQ(files.ReadWholeFile(deep / "b.rb").value(), "long");
  auto listed = files.ListFolder(deep);
  ASSERT_TRUE(listed.ok()) << listed.message();
  // A single entry named b.rb proves that this folder was listed, and that the rename left no a.rb
  // behind.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "b.rb");
  EXPECT_EQ(listed->front().size, 4u);
  EXPECT_EQ(files.KindOf(deep, LinkHandling::kReport), EntryKind::kFolder);
  // The first component below the scratch folder is the top of the deep chain, so removing it has
  // to work down through the long paths as well.
  ASSERT_TRUE(files.RemoveAll(dir / *deep.lexically_relative(dir.path()).begin()).ok());
  EXPECT_EQ(files.KindOf(deep), EntryKind::kMissing);
}

// Read-only files do not stop a removal or a replacement; a replaced file
// stays read-only.
TEST(WindowsFileSystem, ReadOnlyFilesAreRemovedAndReplaced) {
  testing::ScopedTempDir dir;
  FileSystem& files = RealFileSystem();
  testing::MakeTree(dir.path(), {{"tree/a.rb", "a"}, {"tree/sub/b.rb", "b"}, {"c.rb", "c"},
                                 {"d.rb", "d"}, {"e.rb", "e"}});
  for (const char* file : {"tree/a.rb", "tree/sub/b.rb", "c.rb", "d.rb", "e.rb"}) {
    testing::MakeReadOnly(dir / file);
  }
  // The read-only files sit at two depths, so the removal has to deal with the attribute inside
  // subfolders too.
  EXPECT_TRUE(files.RemoveAll(dir / "tree").ok());
  EXPECT_TRUE(files.RemoveFile(dir / "c.rb").ok());
  ASSERT_TRUE(files.ReplaceFile(dir / "d.rb", "new").ok());
  EXPECT_EQ(testing::ReadFileBytes(dir / "d.rb"), "new");
  EXPECT_NE(::GetFileAttributesW((dir / "d.rb").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  // Both sides are read-only here: e.rb was made so above, and d.rb kept the attribute through its
  // replacement.
  ASSERT_TRUE(files.Rename(dir / "d.rb", dir / "e.rb").ok());
  // The one remaining name also shows that the replacement left no temporary file.
  EXPECT_EQ(testing::FolderNames(dir.path()), (std::vector<std::string>{"e.rb"}));
}

// A junction is a link: listed and reported as one, followed by FollowLinks,
// and removed without a single file of its target.
TEST(WindowsFileSystem, JunctionsAreLinksThatRemovalNeverEnters) {
  testing::ScopedTempDir dir;
  FileSystem& files = RealFileSystem();
  testing::MakeTree(dir.path(), {{"store/shared.rb", "s"}, {"home/"}});
  // Some systems or accounts cannot create folder links; the test is then skipped instead of
  // failing.
  if (!testing::MakeFolderLink(dir / "home/Plugins", dir / "store")) {
    GTEST_SKIP() << "this system makes no folder links";
  }
  EXPECT_EQ(files.KindOf(dir / "home/Plugins", LinkHandling::kReport), EntryKind::kLink);
  EXPECT_EQ(files.KindOf(dir / "home/Plugins", LinkHandling::kFollow), EntryKind::kFolder);
  auto listed = files.ListFolder(dir / "home");
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().kind, EntryKind::kLink);
  // Here the link lies in the middle of the path, and the file name after it must survive.
  EXPECT_EQ(FollowLinks(dir / "home/Plugins/shared.rb").filename(), "shared.rb");
  // Compares which folder is meant rather than its spelling, as a resolved path may be written
  // differently.
  EXPECT_TRUE(std::filesystem::equivalent(FollowLinks(dir / "home/Plugins"), dir / "store"));

  ASSERT_TRUE(files.RemoveAll(dir / "home").ok());
  EXPECT_EQ(files.KindOf(dir / "home"), EntryKind::kMissing);
  // Had the removal gone through the junction, the shared file would be gone from the store.
  EXPECT_EQ(testing::ReadFileBytes(dir / "store/shared.rb"), "s");
}

TEST(WindowsEnvironment, VariablesKeepChineseText) {
  testing::ScopedEnvironmentVariable variable("TIDEWELL_TEST_VALUE", "C:\\用户\\张三");
  EXPECT_EQ(GetEnvironmentVariable("TIDEWELL_TEST_VALUE"), "C:\\用户\\张三");
  // An unset variable is nullopt, so callers can tell it from other outcomes without a special
  // text.
  EXPECT_EQ(GetEnvironmentVariable("TIDEWELL_TEST_UNSET"), std::nullopt);
}

TEST(WindowsPaths, TempFolderAndProgramPath) {
  auto temp = PrivateTempDir();
  ASSERT_TRUE(temp.ok()) << temp.message();
  EXPECT_TRUE(std::filesystem::is_directory(*temp));
  auto program = RunningProgramPath();
  ASSERT_TRUE(program.ok()) << program.message();
  // Ties the test to the name of the test executable; renaming that target means changing this
  // line.
  EXPECT_EQ(program->filename(), "tidewell_tests.exe");
}

TEST(WindowsTreeScan, SumsFilesBelowChineseFolders) {
  testing::ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"插件/a.rb", "12345"}, {"插件/子/b.rb", "123"}, {"skip/c", "1"}});
  // 5 and 3 bytes make 8. The predicate keeps the folder "skip" out; with its one byte the sum
  // would be 9.
  EXPECT_EQ(SumFileSizes(dir.path(), [](std::string_view name) { return name == "skip"; }), 8u);
}

}  // namespace
}  // namespace tidewell
