// The file association commands run by a copy of tidewell-cli (with a small
// window program beside it) for a user whose home is a temporary folder.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ReadFileBytes;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;

// Stands for a user whose home, data and settings lie in a temporary folder. The variables are set
// in this process and inherited by the programs it starts, so tidewell-cli, xdg-mime and gio all
// see the same user.
class TemporaryUser {
 public:
  // The members are initialised before this body runs, so the environment already points at
  // folders that are created only here.
  TemporaryUser() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(bin());
    std::filesystem::copy_file(std::string(TIDEWELL_BINARY_DIR) + "/tidewell-cli",
                               bin() / "tidewell-cli");
    testing::MakeTree(bin(), {{"tidewell", "#!/bin/sh\n"}});
    std::filesystem::permissions(bin() / "tidewell", std::filesystem::perms::owner_all);
  }

  std::filesystem::path home() const { return dir_ / "home"; }
  // The space in the name checks that the program's path survives being passed on.
  std::filesystem::path bin() const { return dir_ / "build dir"; }
  std::filesystem::path data() const { return dir_ / "data"; }
  std::filesystem::path config() const { return dir_ / "config"; }
  std::filesystem::path install_folder() const { return data() / "Quorvel SketchUp Tidewell"; }

  // Returns standard output alone, without looking at the exit code. The answer is printed as JSON
  // with a line end, which is why expected strings carry quotation marks.
  std::string Invoke(const std::string& command) const {
    return RealProcessRunner()
        .Run({(bin() / "tidewell-cli").string(), "invoke", command})
        .value()
        .standard_output;
  }

  // What two independent readers of the user's settings report as the
  // default for the type: xdg-utils and GLib.
  std::string XdgMimeDefault() const {
    return Output({"xdg-mime", "query", "default", "application/x-qvl"});
  }
  std::string GioDefault() const {
    const std::string listing = Output({"gio", "mime", "application/x-qvl"});
    // Only the first line names the default. If there is no line end, substr() returns the whole
    // text.
    return listing.substr(0, listing.find('\n'));
  }
  // The type GLib gives an archive in the user's home.
  std::string GioFileType() const {
    // GLib can judge a file by its name and by its content, so the file gets both. The length is
    // given because the bytes are not meant as text.
    testing::MakeTree(home(), {{"备份 1.qvl", std::string("PK\x03\x04", 4)}});
    return Output(
        {"gio", "info", "-a", "standard::content-type", (home() / "备份 1.qvl").string()});
  }

 private:
  static std::string Output(const std::vector<std::string>& argv) {
    return RealProcessRunner().Run(argv).value().standard_output;
  }

  // Must stay the first member: the variables below take their values from paths inside it, and
  // are destroyed before it is.
  ScopedTempDir dir_;
  ScopedEnvironmentVariable home_{"HOME", home().string()};
  ScopedEnvironmentVariable data_{"XDG_DATA_HOME", data().string()};
  ScopedEnvironmentVariable config_{"XDG_CONFIG_HOME", config().string()};
  // xdg-mime's own reading, without a desktop's tools.
  ScopedEnvironmentVariable desktop_{"XDG_CURRENT_DESKTOP", ""};
  // The tests compare English output of gio, which would otherwise follow the language of the
  // machine.
  ScopedEnvironmentVariable locale_{"LC_ALL", "C"};
};

TEST(FileAssociationEndToEnd, BindCheckAndUnbind) {
  // Stands before the user is made, so a skipped test creates no folders and changes no variables.
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  TemporaryUser user;
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "false\n");

  EXPECT_EQ(user.Invoke("bind_qvl_extension"),
            "\"已成功将 Tidewell 部署到系统并绑定为默认程序！\"\n");
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "true\n");
  EXPECT_EQ(user.XdgMimeDefault(), "Quorvel.BackupFile.desktop\n");
  // Only the end is compared: the words before the colon are gio's own.
  EXPECT_TRUE(user.GioDefault().ends_with(": Quorvel.BackupFile.desktop")) << user.GioDefault();
  EXPECT_NE(user.GioFileType().find("content-type: application/x-qvl\n"), std::string::npos);
  // The deployed file has the content of the small window program, so it was that one and not
  // tidewell-cli that was installed.
  const auto deployed = user.install_folder() / "Quorvel_SketchUp_Tidewell_latest";
  EXPECT_EQ(ReadFileBytes(deployed), "#!/bin/sh\n");

  EXPECT_EQ(user.Invoke("unbind_qvl_extension"), "\"已成功取消 .qvl 文件的默认程序关联。\"\n");
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "false\n");
  EXPECT_EQ(user.XdgMimeDefault(), "");
  EXPECT_TRUE(user.GioDefault().starts_with("No default applications")) << user.GioDefault();
  EXPECT_EQ(user.GioFileType().find("application/x-qvl"), std::string::npos);
  // Unbinding takes back the association but leaves the deployed program in place.
  EXPECT_EQ(ReadFileBytes(deployed), "#!/bin/sh\n");

  // Unbinding again, with nothing bound, still succeeds.
  EXPECT_EQ(user.Invoke("unbind_qvl_extension"), "\"已成功取消 .qvl 文件的默认程序关联。\"\n");
}

TEST(FileAssociationEndToEnd, AnotherProgramsDefaultIsNotOursAndComesBackOnUnbind) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  TemporaryUser user;
  // A default that names another program. The check must answer false for it, although the type
  // does have a default.
  const std::string before = "[Default Applications]\napplication/x-qvl=ark.desktop;\n";
  testing::MakeTree(user.config(), {{"mimeapps.list", before}});
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "false\n");
  EXPECT_EQ(user.Invoke("bind_qvl_extension"),
            "\"已成功将 Tidewell 部署到系统并绑定为默认程序！\"\n");
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "true\n");
  EXPECT_EQ(user.Invoke("unbind_qvl_extension"), "\"已成功取消 .qvl 文件的默认程序关联。\"\n");
  EXPECT_EQ(user.Invoke("check_qvl_extension_binding"), "false\n");
  // Compared byte for byte: unbinding brings back the other program's entry and leaves no trace of
  // the binding in the file.
  EXPECT_EQ(ReadFileBytes(user.config() / "mimeapps.list"), before);
}

}  // namespace
}  // namespace tidewell
