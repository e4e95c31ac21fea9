// SketchUp under Wine, through the command-line program as a user meets it:
// no APPDATA, a prefix in ~/.wine made by scripts/make-sample-env, a custom
// templates folder written in Windows form.
#include <gtest/gtest.h>

#include "base/json.h"
#include "platform/process.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary home with a sample Wine prefix in it, and runs the
// command-line program against that home alone. Whatever a test changes in the prefix is gone for
// the next one.
class CliInWinePrefix : public ::testing::Test {
 protected:
  // The members are ready before this body runs, so the script can be given prefix_. EXPECT is
  // used because ASSERT returns from the function, which a constructor does not allow.
  CliInWinePrefix() {
    const auto made = RealProcessRunner().Run(
        {TIDEWELL_PYTHON, std::string(TIDEWELL_SOURCE_DIR) + "/scripts/make-sample-env",
         prefix_.string(), "--wine-prefix", "--plugin-files", "3"});
    EXPECT_TRUE(made.ok() && made->exit_code == 0);
  }

  // Runs the command with only HOME (and `extra`) telling where SketchUp is.
  ProcessOutput Invoke(const std::string& command, const Json& arguments = Json::object(),
                       const std::vector<std::string>& extra = {}) {
    // The command line is built for env: first the -u options that remove variables, then
    // assignments, then the program. Removing them keeps the settings of the machine running the
    // tests from pointing at another prefix.
    std::vector<std::string> argv = {"env"};
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "WINEPREFIX", "TIDEWELL_WINEPREFIX",
                             "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      argv.insert(argv.end(), {"-u", name});
    }
    argv.push_back("HOME=" + home().string());
    // Placed after the removals, so an extra TIDEWELL_WINEPREFIX=... still reaches the program
    // although the same name was unset before.
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {std::string(TIDEWELL_BINARY_DIR) + "/tidewell-cli", "invoke", command,
                             arguments.dump()});
    return RealProcessRunner().Run(argv).value();
  }

  fs::path home() const { return dir_ / "home"; }
  fs::path user() const { return prefix_ / "drive_c/users/designer"; }
  fs::path templates(const std::string& version) const {
    return user() / ("Documents/SketchUp " + version + " 模板");
  }
  fs::path private_preferences(const std::string& version) const {
    return user() /
           ("AppData/Local/SketchUp/SketchUp " + version + "/SketchUp/PrivatePreferences.json");
  }

  // Must stay declared before prefix_, which is built from it.
  testing::ScopedTempDir dir_;
  const fs::path prefix_ = dir_ / "home/.wine";
};

TEST_F(CliInWinePrefix, BacksUpAndRestoresInsideThePrefix) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  EXPECT_EQ(Invoke("get_wine_prefix").standard_output, Json(prefix_.string()).dump() + "\n");
  // Newest version first.
  EXPECT_EQ(Invoke("detect_su_versions").standard_output, "[\"2025\",\"2024\"]\n");
  // The templates in the custom folder, named in Windows form, are counted.
  const ProcessOutput statistics = Invoke("calculate_env_size", {{"suVersion", "2025"},
                                                                 {"backupPlugins", false},
                                                                 {"backupShortcuts", false},
                                                                 {"backupEnv", true}});
  EXPECT_EQ(ParseJson(statistics.standard_output)->at("env_count"), 4);

  // Lies beside the home folder, outside the prefix, and goes away with the temporary folder.
  const fs::path archive = dir_ / "2025.qvl";
  // The counts are handed in by the caller; envCount repeats the 4 found by calculate_env_size
  // above.
  ASSERT_EQ(Invoke("create_backup", {{"suVersion", "2025"},
                                     {"backupPlugins", true},
                                     {"backupShortcuts", true},
                                     {"backupEnv", true},
                                     {"desc", ""},
                                     {"outputPath", archive.string()},
                                     {"creatorVersion", "0.5.7"},
                                     {"useCompression", true},
                                     {"pluginsCount", 0},
                                     {"shortcutsCount", 0},
                                     {"envCount", 4}})
                .exit_code,
            0);
  const Json info =
      *ParseJson(Invoke("read_backup_info", {{"filePath", archive.string()}}).standard_output);
  // The archive holds only the template's file name, without a folder, so a restore can join it to
  // the folder of another version.
  EXPECT_EQ(info["data"]["payload"]["default_template"], "建筑设计 - 毫米.skp");

  // Restored into 2024: its own custom folder gets the templates, and the
  // default template is written the way SketchUp under Wine reads it.
  fs::remove_all(templates("2024"));
  // Starts out empty, so a template found here afterwards can only have come from the restore.
  fs::create_directory(templates("2024"));
  const ProcessOutput restored = Invoke("execute_restore", {{"filePath", archive.string()},
                                                            {"suVersion", "2024"},
                                                            {"restorePlugins", true},
                                                            {"restoreShortcuts", true},
                                                            {"restoreEnv", true}});
  EXPECT_EQ(restored.exit_code, 0) << restored.standard_output;
  // Same file name, different version folder: the content must arrive byte for byte.
  EXPECT_EQ(testing::ReadFileBytes(templates("2024") / "建筑设计 - 毫米.skp"),
            testing::ReadFileBytes(templates("2025") / "建筑设计 - 毫米.skp"));
  const Json preferences = *ParseJson(testing::ReadFileBytes(private_preferences("2024")));
  // The key ends in the last two digits of the version restored into, 24 for 2024, though the
  // backup was made from 2025. The value maps drive_c/users/designer to C:/users/designer and uses
  // forward slashes, unlike the folder location checked below.
  EXPECT_EQ(preferences["This Computer Only"]["Preferences"]["DefaultTemplate24"],
            "C:/users/designer/Documents/SketchUp 2024 模板/建筑设计 - 毫米.skp");
  // Folder locations never come from an archive: still in Windows form.
  EXPECT_EQ(preferences["This Computer Only"]["File Locations"]["Templates"],
            "C:\\users\\designer\\Documents\\SketchUp 2024 模板");
}

TEST_F(CliInWinePrefix, AnExplicitChoiceIsNeverReplacedByAGuess) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kWinePrefixes);
  // This folder is never created, while a usable prefix still exists in ~/.wine. Answering with
  // that one would mean the explicit choice had been overruled.
  const std::vector<std::string> chosen = {"TIDEWELL_WINEPREFIX=" + (dir_ / "elsewhere").string()};
  EXPECT_EQ(Invoke("get_wine_prefix", Json::object(), chosen).standard_output, "null\n");
  // With no prefix there is no roaming folder to search, so the command fails with an error text
  // instead of answering an empty list.
  EXPECT_EQ(Invoke("detect_su_versions", Json::object(), chosen).standard_output,
            "\"无法获取系统 APPDATA (Roaming) 目录\"\n");
}

}  // namespace
}  // namespace tidewell
