// The registry association under Wine or Windows, on the real HKEY_CURRENT_USER
// (the test prefix's own): what is written, read back and removed.
#include "platform/windows_api.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "integration/file_type_registry.h"
#include "platform/windows_text.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

// Starts no process: Run notes the arguments and answers an empty output as success, so Refresh
// can be tested without running the real tool. StartDetached succeeds without recording anything.
class RecordingRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    return ProcessOutput{};
  }
  Status StartDetached(const std::vector<std::string>&) override { return Status::Ok(); }
  std::vector<std::vector<std::string>> runs;
};

// Answers nullopt when the key or its default value is missing or is not a plain string, which
// lets a test tell a removed key from one holding "".
std::optional<std::string> DefaultValue(const std::string& key) {
  const std::wstring path = WideFromUtf8("Software\\Classes\\" + key);
  DWORD size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value.data(), &size);
  // `size` counts bytes including the closing zero: "ab" reports 6, and 6 / 2 - 1 leaves 2
  // characters.
  value.resize(size / sizeof(wchar_t) - 1);
  return Utf8FromWide(value);
}

// Creates the key when it is missing. The ASSERT inside returns from this helper alone, so the
// calling test goes on after a failure.
void SetDefaultValue(const std::string& key, const std::string& value) {
  const std::wstring wide = WideFromUtf8(value);
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, WideFromUtf8("Software\\Classes\\" + key).c_str(),
                              nullptr, REG_SZ, wide.c_str(),
                              static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
}

// These tests write to the user's real registry, so the keys are removed both before and after
// each one; the first removal also clears what an interrupted run left. RegDeleteTreeW takes
// sub-keys along, which Unregister does not do.
class RegistryAssociation : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\.qvl");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\Quorvel.BackupFile");
  }

  // `dir` must stay above `local`, whose initial value is built from it. The folder name mixes a
  // blank with characters outside ASCII, so it tests the text conversion as well.
  testing::ScopedTempDir dir;
  testing::ScopedEnvironmentVariable local{"LOCALAPPDATA", PathToUtf8(dir / PathFromUtf8("本地 数据"))};
  RecordingRunner runner;
};

TEST_F(RegistryAssociation, WritesReadsBackAndRemovesTheKeys) {
  auto desktop = CurrentUserDesktop(RealFileSystem(), runner);
  ASSERT_TRUE(desktop.ok()) << desktop.message();
  EXPECT_EQ(PathToUtf8(desktop->data_folder), PathToUtf8(dir / PathFromUtf8("本地 数据")));
  EXPECT_FALSE(desktop->file_types->IsRegistered());

  const std::string program = "C:\\用户\\Quorvel SketchUp Tidewell\\Quorvel_SketchUp_Tidewell_latest.exe";
  ASSERT_TRUE(desktop->file_types->Register({PathFromUtf8(program), std::nullopt}).ok());
  // The extension key names the type key, and the keys below that hold its description, icon and
  // open command. The program path contains blanks, so it is quoted in both places; ",0" selects
  // the first icon in the program, and the shell puts the opened file in place of "%1".
  EXPECT_EQ(DefaultValue(".qvl"), "Quorvel.BackupFile");
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile"), "澈岭集环境备份文件");
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile\\DefaultIcon"), "\"" + program + "\",0");
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile\\shell\\open\\command"),
            "\"" + program + "\" --restore \"%1\"");
  EXPECT_TRUE(desktop->file_types->IsRegistered());

  desktop->file_types->Refresh();
  // A single run is recorded although Register came first, so registering alone starts no tool.
  EXPECT_EQ(runner.runs, (std::vector<std::vector<std::string>>{{"ie4uinit.exe", "-show"}}));

  desktop->file_types->Unregister();
  EXPECT_FALSE(desktop->file_types->IsRegistered());
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile"), std::nullopt);
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile\\shell\\open\\command"), std::nullopt);
}

// Here ".qvl" is written by hand and no type key exists, yet the answer follows the extension's
// value. Blanks around the name are accepted.
TEST_F(RegistryAssociation, ChecksOnlyTheExtensionKey) {
  auto desktop = CurrentUserDesktop(RealFileSystem(), runner);
  ASSERT_TRUE(desktop.ok());
  SetDefaultValue(".qvl", "Other.Program");
  EXPECT_FALSE(desktop->file_types->IsRegistered());
  SetDefaultValue(".qvl", "  Quorvel.BackupFile  ");
  EXPECT_TRUE(desktop->file_types->IsRegistered());

  // A sub-key another program added keeps ".qvl" through the removal.
  SetDefaultValue(".qvl\\OpenWithProgids", "");
  desktop->file_types->Unregister();
  // Deleting ".qvl" is refused while it has a sub-key, so its default value survives and the type
  // still reads as registered.
  EXPECT_TRUE(desktop->file_types->IsRegistered());
}

TEST_F(RegistryAssociation, IconFileWinsOverTheProgramIcon) {
  auto desktop = CurrentUserDesktop(RealFileSystem(), runner);
  ASSERT_TRUE(desktop.ok());
  ASSERT_TRUE(desktop->file_types->Register({PathFromUtf8("C:\\p.exe"), PathFromUtf8("C:\\图标\\qvlbackup.ico")}).ok());
  // An icon file is quoted like the program but gets no ",0", since that index picks an icon
  // inside the program.
  EXPECT_EQ(DefaultValue("Quorvel.BackupFile\\DefaultIcon"), "\"C:\\图标\\qvlbackup.ico\"");
}

// Does without the fixture, because the call fails on the variable before any registry key is
// opened.
TEST(RegistryDesktop, MissingLocalAppDataFails) {
  RecordingRunner runner;
  testing::ScopedEnvironmentVariable local{"LOCALAPPDATA", ""};
  auto desktop = CurrentUserDesktop(RealFileSystem(), runner);
  ASSERT_FALSE(desktop.ok());
  EXPECT_EQ(desktop.message(), "无法获取系统 LOCALAPPDATA 目录");
}

}  // namespace
}  // namespace tidewell
