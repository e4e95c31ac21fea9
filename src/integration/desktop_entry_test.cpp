/*
 * Checks the desktop entry at three levels: the quoting functions and the full text by comparison,
 * the format with desktop-file-validate, and the real effect by launching an entry with gio. The
 * last two write the entry into a temporary folder and run the outside program through
 * RealProcessRunner. Paths that an entry cannot hold have a test of their own.
 */
#include "integration/desktop_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

TEST(DesktopEntry, QuotesExecArgumentsAsDesktopEntriesRequire) {
  // Only the double quote, backtick, dollar sign and backslash get a backslash, and "%" is
  // doubled. Other characters that mean something to a shell stay as they are inside the quotes.
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"/opt/tidewell", R"("/opt/tidewell")"},
      {"/home/a b/Quorvel SketchUp Tidewell/p", R"("/home/a b/Quorvel SketchUp Tidewell/p")"},
      {R"(/x/"q"/p)", R"("/x/\"q\"/p")"},
      {"/x/`$HOME`/p", R"("/x/\`\$HOME\`/p")"},
      {R"(/x/a\b)", R"("/x/a\\b")"},
      {"/x/100%/p", R"("/x/100%%/p")"},
      {"/x/it's;|&<>*?#()~/p", R"("/x/it's;|&<>*?#()~/p")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuotedExecArgument(c.argument), c.quoted);
  }
  // The key-file level escapes the backslashes once more.
  EXPECT_EQ(DesktopEntryString(QuotedExecArgument(R"(/x/a\b)")), R"("/x/a\\\\b")");
  EXPECT_EQ(DesktopEntryString("a\nb\tc\rd"), R"(a\nb\tc\rd)");
}

TEST(DesktopEntry, NamesTheProgramAndTheIconOrTheApplicationsOwnIcon) {
  const ArchiveHandler handler{
      "/home/li lei/.local/share/Quorvel SketchUp Tidewell/"
      "Quorvel_SketchUp_Tidewell_latest",
      "/home/li lei/.local/share/Quorvel SketchUp Tidewell/qvlbackup.ico"};
  EXPECT_EQ(DesktopEntryText(handler, "application/x-qvl").value(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=澈岭SketchUp环境同步工具\n"
            "Comment=澈岭集环境备份文件\n"
            "Exec=\"/home/li lei/.local/share/Quorvel SketchUp Tidewell/"
            "Quorvel_SketchUp_Tidewell_latest\" --restore %f\n"
            "Icon=/home/li lei/.local/share/Quorvel SketchUp Tidewell/qvlbackup.ico\n"
            "MimeType=application/x-qvl;\n"
            "NoDisplay=true\n"
            "Terminal=false\n");
  // Leaving out the icon makes the entry fall back on the application's identifier. The line
  // breaks in the search text make sure that the whole Icon line matches.
  const std::string without_icon =
      DesktopEntryText({handler.program, std::nullopt}, "application/x-qvl").value();
  EXPECT_NE(without_icon.find("\nIcon=com.quorvel-sync-tools.app\n"), std::string::npos);
}

TEST(DesktopEntry, PassesTheDesktopFileValidator) {
  testing::ScopedTempDir dir;
  // The name says "pct" because a "%" in the program's path would be refused before there was an
  // entry to validate.
  const std::filesystem::path odd = dir / R"(it's "odd" $dir\50 pct)";
  const ArchiveHandler handlers[] = {{odd / "program", odd / "qvlbackup.ico"},
                                     {odd / "program", std::nullopt}};
  for (const ArchiveHandler& handler : handlers) {
    testing::MakeTree(dir.path(), {{"Quorvel.BackupFile.desktop",
                                    DesktopEntryText(handler, "application/x-qvl").value()}});
    const auto checked = RealProcessRunner().Run(
        {"desktop-file-validate", (dir / "Quorvel.BackupFile.desktop").string()});
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked->exit_code, 0) << checked->standard_output;
    // The validator can print warnings and still exit with 0, so its output has to be empty too.
    EXPECT_EQ(checked->standard_output, "");
  }
}

// What a desktop makes of the entry: GLib starts the program at an odd path
// with the archive as one argument.
TEST(DesktopEntry, StartsTheProgramAtAnOddPathWithTheArchive) {
  testing::ScopedTempDir dir;
  const std::filesystem::path odd = dir / R"(it's "odd" $HOME `x` \ a;b)";
  // The marker lies outside the odd folder because the script names it in double quotes, where the
  // shell would expand $HOME and the backticks.
  const std::filesystem::path marker = dir / "started";
  // The script writes its own path and its arguments, one to a line, to a ".part" file and then
  // renames it, so the marker is complete as soon as it exists. The archive's name contains "%f"
  // to show that an inserted file name is not expanded again.
  testing::MakeTree(odd, {{"program", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" +
                                          marker.string() + ".part\" && mv \"" + marker.string() +
                                          ".part\" \"" + marker.string() + "\"\n"},
                          {"my backup %f.qvl", ""}});
  std::filesystem::permissions(odd / "program", std::filesystem::perms::owner_all);
  testing::MakeTree(dir.path(), {{"entry.desktop",
                                  DesktopEntryText({odd / "program", std::nullopt},
                                                   "application/x-qvl")
                                      .value()}});

  const auto launched = RealProcessRunner().Run(
      {"gio", "launch", (dir / "entry.desktop").string(), (odd / "my backup %f.qvl").string()});
  ASSERT_TRUE(launched.ok());
  ASSERT_EQ(launched->exit_code, 0) << launched->standard_output;
  // gio can return before the script has finished, so this waits up to 100 times 50 ms, about five
  // seconds. If the marker never appears, the comparison below fails.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // An archive path split at its spaces would fill several lines here instead of one.
  EXPECT_EQ(testing::ReadFileBytes(marker), (odd / "program").string() + "\n--restore\n" +
                                                (odd / "my backup %f.qvl").string() + "\n");
}

TEST(DesktopEntry, RefusesPathsItCannotHold) {
  // Each path is tried as the program and then as the icon. The "%" row differs between the two:
  // an icon path is not searched for field codes, so it is accepted there.
  struct Case {
    const char* path;
    bool icon_refused;
  } cases[] = {{"/home/a\nb/p", true},
               {"/home/a\tb/p", true},
               {"/home/a\x7f" "b/p", true},
               {"/home/\xff/p", true},
               {"/home/100%/p", false}};  // only the program's lookup trips over it
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto as_program = DesktopEntryText({c.path, std::nullopt}, "application/x-qvl");
    ASSERT_FALSE(as_program.ok());
    EXPECT_EQ(as_program.message(), kPathNotInDesktopEntry);
    // The program's path is a plain one here, so the icon alone decides the outcome.
    EXPECT_EQ(DesktopEntryText({"/opt/p", c.path}, "application/x-qvl").ok(), !c.icon_refused);
  }
}

}  // namespace
}  // namespace tidewell
