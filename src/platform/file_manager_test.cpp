#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_tree.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::FakeProcessRunner;
using testing::MakeTree;
using testing::ReadFileBytes;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;

// If the shell ever parsed this folder as code, the command substitution would create a file named
// pwned, which the last test looks for.
constexpr char kHostileFolder[] = "/backups/My Backups/$(touch pwned) \"q\";-x";

TEST(RevealInFileManager, WithoutASessionBusOpensTheFolderItself) {
  ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "");
  FakeProcessRunner runner;
  ASSERT_TRUE(RevealInFileManager(std::string(kHostileFolder) + "/a.qvl", runner).ok());
  EXPECT_EQ(runner.detached(), (std::vector<std::vector<std::string>>{{"xdg-open", kHostileFolder}}));
  EXPECT_TRUE(runner.runs().empty());
}

TEST(RevealInFileManager, ReportsAHelperThatCannotStart) {
  ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
  FakeProcessRunner runner;
  runner.FailDetachedStarts("No such file or directory (os error 2)");
  const Status started = RevealInFileManager("/backups/a.qvl", runner);
  EXPECT_EQ(started.message(), "No such file or directory (os error 2)");
}

// The helper the reveal starts, run for real against stand-ins for dbus-send
// and xdg-open that record their arguments: the folder is opened exactly when
// the file manager's call fails, and every path arrives as one argument.
TEST(RevealInFileManager, OpensTheFolderWhenTheFileManagerCallFails) {
  struct Case {
    const char* name;
    const char* dbus_send;  // the stand-in's script body, or nullptr for none
    bool folder_opened;
  } cases[] = {
      {"the file manager shows the item", "exit 0", false},
      {"no file manager answers", "exit 1", true},
      {"dbus-send is killed", "kill -9 $$", true},
      {"dbus-send is missing", nullptr, true},
  };
  ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so a log left by one cannot pass for the next one's.
    ScopedTempDir tools;
    const std::string log = (tools / "log").string();
    MakeTree(tools.path(), {{"xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>" + log + ".xdg\n"}});
    if (c.dbus_send) {
      MakeTree(tools.path(),
               {{"dbus-send", "#!/bin/sh\nprintf '%s\\n' \"$@\" >>" + log + ".dbus\n" + c.dbus_send}});
      ::chmod((tools / "dbus-send").c_str(), 0755);
    }
    ::chmod((tools / "xdg-open").c_str(), 0755);
    // PATH will hold this folder alone, which keeps a real dbus-send out of reach, so sh must be
    // found here too.
    std::filesystem::create_symlink("/bin/sh", tools / "sh");
    ScopedEnvironmentVariable path("PATH", tools.path().string());

    FakeProcessRunner recorder;
    ASSERT_TRUE(RevealInFileManager(std::string(kHostileFolder) + "/a,b.qvl", recorder).ok());
    ASSERT_EQ(recorder.detached().size(), 1u);
    auto helper = RealProcessRunner().Run(recorder.detached()[0]);
    ASSERT_TRUE(helper.ok()) << helper.message();

    if (c.dbus_send) {
      const std::string dbus_arguments = ReadFileBytes(log + ".dbus");
      // The newlines around the URI show that it arrived as one argument, with the comma of
      // "a,b.qvl" as %2C.
      EXPECT_NE(dbus_arguments.find("\norg.freedesktop.FileManager1.ShowItems\n"
                                    "array:string:file:///backups/My%20Backups/"
                                    "%24%28touch%20pwned%29%20%22q%22%3B-x/a%2Cb.qvl\nstring:\n"),
                std::string::npos)
          << dbus_arguments;
    }
    const bool opened = std::filesystem::exists(log + ".xdg");
    EXPECT_EQ(opened, c.folder_opened);
    if (opened) {
      // printf repeats its format for each argument, so a folder split at its three blanks would
      // give four lines.
      EXPECT_EQ(ReadFileBytes(log + ".xdg"), std::string(kHostileFolder) + "\n");
    }
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

}  // namespace
}  // namespace tidewell
