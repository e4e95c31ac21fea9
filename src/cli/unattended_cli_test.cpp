// `check` and the unattended restore, run as the real program: what a fleet
// tool sees (exit statuses, the differences named, the run log) and what is
// left on disk (nothing, where nothing should change).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>

#include "base/json.h"
#include "platform/process.h"
#include "support/cli_program.h"
#include "support/linux_programs.h"
#include "support/loopback_https_server.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::CliRun;
using testing::JsonOf;
using testing::ReadFileBytes;
using testing::RunCli;
using testing::SketchUpFixture;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every file below `root` with its bytes and its modification time: what
// "nothing written" compares.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> Written(
    const std::filesystem::path& root) {
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    // A folder has no bytes of its own; "/" stands in for them, so a folder that replaces an empty
    // file of the same name still compares as different.
    files[relative] = {entry.is_regular_file() ? ReadFileBytes(entry.path()) : "/",
                       std::filesystem::last_write_time(entry.path())};
  }
  return files;
}

// 2025 is backed up into all.qvl; 2024 is where it goes.
class UnattendedCli : public ::testing::Test {
 protected:
  // The two versions differ in shortcuts (new, old), extension settings (fresh, stale) and
  // same.rb, and 2024 starts without tool, template or style. A restore therefore has something to
  // do in each part, and a check before one finds differences.
  UnattendedCli() {
    fixture_.AddVersion(
        "2025", R"({"Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "new"}}})",
        R"({"This Computer Only": {"Extensions": {"fresh": 1}}})");
    fixture_.AddRoamingFiles("2025",
                             {{"Plugins/same.rb", "archived version"},
                              {"Plugins/tool.rb", "SketchupExtension.new(\"Tool\", \"tool/main\")"},
                              {"Plugins/tool/main.rb", "main"},
                              {"Templates/plan.skp", "plan"},
                              {"Styles/line.style", "line"}});
    fixture_.AddVersion(
        "2024", R"({"Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "old"}}})",
        R"({"This Computer Only": {"Extensions": {"stale": 1}}})");
    fixture_.AddRoamingFiles("2024", {{"Plugins/same.rb", "older"}});
  }

  void SetUp() override {
    TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
    // The archive is made by the program itself instead of being stored as test data, so it
    // follows the current format. The fatal assertion keeps the test body from running without
    // all.qvl.
    const CliRun backup = Run({"backup", "--version", "2025", "all.qvl"});
    ASSERT_EQ(backup.exit_code, 0) << backup.err;
  }

  // Runs in the work folder, so relative names such as all.qvl, run.log and backups are the files
  // that Work() finds.
  CliRun Run(const std::vector<std::string>& arguments) { return RunCli(work_.path(), arguments); }
  std::filesystem::path Work(const std::string& name) const { return work_ / name; }

  // Restores all.qvl into 2024 without a safety backup.
  void RestoreAll() {
    const CliRun run = Run({"restore", "all.qvl", "--version", "2024", "--no-safety-backup"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // Everything the restore may write: the version's two folders.
  auto WrittenState() const {
    auto roaming = Written(fixture_.Roaming("2024"));
    // The "local/" prefix keeps a file of the local folder from replacing a roaming one with the
    // same relative path in the joined map.
    for (auto& [path, file] : Written(fixture_.Local("2024"))) roaming["local/" + path] = file;
    return roaming;
  }

  SketchUpFixture fixture_;
  // Must stay below fixture_: members are initialised in declaration order and this initialiser
  // calls fixture_. Destruction runs the other way, so the scope ends while the fixture still
  // exists.
  SketchUpFixture::EnvironmentScope environment_ = fixture_.UseAsEnvironment();
  testing::ScopedTempDir work_;
};

// A matching version is checked first, so the differences reported by the cases below come from
// their own edits and not from something a restore leaves unequal.
TEST_F(UnattendedCli, CheckComparesByContentAndNamesEachDifference) {
  RestoreAll();
  const CliRun matching = Run({"check", "all.qvl", "--version", "2024"});
  EXPECT_EQ(matching.exit_code, 0) << matching.out << matching.err;
  EXPECT_TRUE(Contains(matching.out, "一致")) << matching.out;

  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& roaming)> change;
    int exit_code;
    std::string named;
  } cases[] = {
      {"a Plugins file edited, same size",
       [](const auto& roaming) {
         // Both texts are 16 bytes long, so comparing sizes alone would miss the edit; the bytes
         // have to be read.
         testing::MakeTree(roaming, {{"Plugins/same.rb", "archived VERSION"}});
       },
       1, "~ same.rb"},
      {"an extension of the user's own",
       [](const auto& roaming) {
         // The expected line shows both names: "My Own" from the registration call and "mine" from
         // the file in Plugins.
         testing::MakeTree(roaming,
                           {{"Plugins/mine.rb", "SketchupExtension.new(\"My Own\", \"mine/x\")"},
                            {"Plugins/mine/x.rb", "x"}});
       },
       1, "插件 My Own (mine) 是本机自行添加的"},
      {"a template edited",
       [](const auto& roaming) {
         testing::MakeTree(roaming, {{"Templates/plan.skp", "PLAN"}});
       },
       1, "~ plan.skp"},
      {"a shortcut changed",
       [](const auto& roaming) {
         // MakeTree replaces the whole file, but the count stays 1 and just Shortcut_1 differs
         // from the archive's "new". The difference is named by its JSON path.
         testing::MakeTree(
             roaming,
             {{"SharedPreferences.json",
               R"({"Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "mine"}}})"}});
       },
       1, "/Windows Only/Settings/Shortcut_1"},
      {"only times changed",
       [](const auto& roaming) {
         // The bytes stay as restored while both times move an hour ahead, so a comparison that
         // looked at times would wrongly exit with 1.
         for (const char* file : {"Plugins/same.rb", "Templates/plan.skp"}) {
           std::filesystem::last_write_time(
               roaming / file,
               std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
         }
       },
       0, "一致"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restoring again undoes the previous case's change. Without it the edits would pile up, and
    // the last case, which expects a match, would still find the changed shortcut.
    RestoreAll();
    c.change(fixture_.Roaming("2024"));
    // Taken after the case's edit, so the comparison below shows what the check itself did and not
    // what the case changed.
    const auto before = WrittenState();
    const CliRun run = Run({"check", "all.qvl", "--version", "2024"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, c.named)) << run.out;
    EXPECT_EQ(WrittenState(), before);
  }
}

// --only and --except compare just what a restore with them would take.
TEST_F(UnattendedCli, CheckComparesOnlyTheChosenItems) {
  RestoreAll();
  // This is the one difference in the version, so each exit status below depends on whether the
  // choice takes in plan.skp.
  testing::MakeTree(fixture_.Roaming("2024"), {{"Templates/plan.skp", "PLAN"}});
  // Leaving plan.skp out, or choosing just `same`, gives 0. "PLAN.skp" gives 1, which shows that
  // names are matched without regard to case. A name that fits no item gives 4 instead of passing
  // as a match of nothing, and using both options together gives 2.
  struct Case {
    std::vector<std::string> choice;
    int exit_code;
  } cases[] = {
      {{"--except", "plan.skp"}, 0},
      {{"--only", "same"}, 0},
      {{"--only", "PLAN.skp"}, 1},
      {{"--only", "no-such-item"}, 4},
      {{"--only", "same", "--except", "plan.skp"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"check", "all.qvl", "--version", "2024"};
    arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.choice.back() << "\n" << run.out << run.err;
  }
}

TEST_F(UnattendedCli, CheckListsEverythingInJsonWithEachExtensionsVerdict) {
  RestoreAll();
  // mine.rb contains no registration call, so the name expected for it further down, "mine", comes
  // from the file name.
  testing::MakeTree(fixture_.Roaming("2024"),
                    {{"Plugins/mine.rb", "x"}, {"Templates/plan.skp", "PLAN"}});
  // A file the archive has and the version lacks is the opposite case to mine.rb, so both
  // directions appear in one answer.
  std::filesystem::remove(fixture_.Roaming("2024") / "Plugins/tool/main.rb");
  const CliRun run = Run({"check", "all.qvl", "--version", "2024", "--json"});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const Json answer = JsonOf(run.out);
  EXPECT_EQ(answer["matches"], false);
  const Json& folders = answer["folders"];
  // One entry for Plugins and one for Templates. Styles was archived as well, but it still matches
  // and gets no entry.
  ASSERT_EQ(folders.size(), 2u) << run.out;
  // Changes are told as a restore would make them: main.rb is "added" with the archive's 4 bytes
  // ("main"), and mine.rb is "removed" with the 1 byte it has on disk ("x"). Paths are relative to
  // the tree, without "Plugins/".
  EXPECT_EQ(folders[0]["changes"],
            Json::parse(R"([{"kind":"added","path":"tool/main.rb","new_size":4},
                            {"kind":"removed","path":"mine.rb","old_size":1}])"));
  EXPECT_EQ(folders[1]["changes"],
            Json::parse(R"([{"kind":"changed","path":"plan.skp","old_size":4,"new_size":4}])"));
  EXPECT_EQ(answer["removed_own_extensions"][0]["name"], "mine");
  // Matching preferences give an empty array, not a missing key, so a reader of the JSON can loop
  // over it without a test.
  EXPECT_EQ(answer["preference_files"], Json::array());
  // These are the archive's extensions, same and tool. The user's own `mine` is reported under
  // removed_own_extensions instead. Tool gets its verdict even though its main.rb is gone from the
  // disk.
  ASSERT_EQ(answer["extensions"].size(), 2u);
  EXPECT_EQ(answer["extensions"][1]["display_name"], "Tool");
  EXPECT_EQ(answer["extensions"][1]["fit"], "fits");
}

TEST_F(UnattendedCli, CheckTellsADamagedArchiveFromOneItCouldNotCheck) {
  std::string bytes = ReadFileBytes(Work("all.qvl"));
  // Searching the raw archive for the file's text works while that entry is stored uncompressed.
  // If the format starts to compress it, this assertion stops the test before a wrong byte is
  // changed.
  const std::size_t at = bytes.find("archived version");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'A';  // same size, wrong CRC
  testing::MakeTree(work_.path(), {{"crc.qvl", bytes}, {"junk.qvl", "not an archive at all"}});
  // Status 3 means the archive was found but is damaged, by a wrong checksum or by not being an
  // archive. Status 4 means the version or the file is not there, and 2 means the option itself is
  // malformed, here a digest of two characters.
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  } cases[] = {
      {{"check", "crc.qvl", "--version", "2024"}, 3, "CRC"},
      {{"check", "junk.qvl", "--version", "2024"}, 3, "无法解析档案"},
      {{"check", "all.qvl", "--version", "2019"}, 4, "没有找到已安装的 SketchUp 2019"},
      {{"check", "missing.qvl", "--version", "2024"}, 4, "missing.qvl"},
      {{"check", "all.qvl", "--version", "2024", "--sha256", "12"}, 2, "--sha256"},
  };
  for (const Case& c : cases) {
    // Archive and version together tell the cases apart: two of them use all.qvl, one with 2019
    // and one with 2024.
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3]);
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
}

TEST_F(UnattendedCli, RefusesOptionsThatDoNotFitBeforeLookingAtAnything) {
  const auto before = WrittenState();
  // Each `extra` needs at least two elements, because the trace below reads extra[0] and extra[1].
  struct Case {
    std::vector<std::string> extra;
    std::string message;
  } cases[] = {
      {{"--dry-run", "--if-different"}, "--dry-run 不做任何更改"},
      {{"--wait-for-sketchup", "soon"}, "--wait-for-sketchup 应是等待的秒数"},
      {{"--wait-for-sketchup", "-1"}, "--wait-for-sketchup 应是等待的秒数"},
      {{"--keep-safety-backups", "3"}, "只与 --safety-backup-dir 一起使用"},
      {{"--safety-backup-dir", "b", "--keep-safety-backups", "0"}, "应是正整数"},
      {{"--safety-backup-dir", "b", "--no-safety-backup"}, "不能同时使用"},
      {{"--sha256", "xyz"}, "64 位十六进制"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra[0] + " " + c.extra[1]);
    // The command before the extra options is the same each time, so a refusal can be traced to
    // the options of its case.
    std::vector<std::string> arguments = {"restore", "all.qvl", "--version",
                                          "2024",    "--log",   "run.log"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const CliRun run = Run(arguments);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
  // One comparison covers the whole loop: a write by any case would still show here. The folder
  // "b", named by two of the cases, must not have been created either.
  EXPECT_EQ(WrittenState(), before);
  EXPECT_FALSE(std::filesystem::exists(Work("b")));
}

TEST_F(UnattendedCli, IfDifferentRestoresOnceThenWritesNothing) {
  // The same command is run twice, as a scheduled job would do it. The first run finds 2024
  // different and restores it; the second has to notice the match before it makes a safety backup
  // or writes to the version.
  const std::vector<std::string> apply = {"restore", "all.qvl",        "--version",
                                          "2024",    "--if-different", "--safety-backup-dir",
                                          "backups", "--log",          "run.log"};
  const CliRun first = Run(apply);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(Contains(first.out, "环境部署完毕")) << first.out;
  ASSERT_EQ(testing::FolderNames(Work("backups")).size(), 1u);

  // Taken between the runs, so it holds the restored state, and times are compared too: rewriting
  // a file with equal bytes would fail the test.
  const auto before = WrittenState();
  const CliRun second = Run(apply);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_TRUE(Contains(second.out, "已与档案一致")) << second.out;
  EXPECT_EQ(WrittenState(), before);
  EXPECT_EQ(testing::FolderNames(Work("backups")).size(), 1u);

  std::vector<Json> lines;
  std::istringstream log(ReadFileBytes(Work("run.log")));
  // The log holds one JSON object per line, so each line is parsed on its own, and the order of
  // the lines is the order of the runs.
  for (std::string line; std::getline(log, line);) lines.push_back(JsonOf(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["outcome"], "restored");
  // For Plugins, tool.rb and tool/main.rb are new to 2024, which makes 2 added. same.rb goes from
  // "older" to "archived version", which makes 1 changed.
  EXPECT_EQ(lines[0]["changes"]["folders"][0]["added"], 2);
  EXPECT_EQ(lines[0]["changes"]["folders"][0]["changed"], 1);
  EXPECT_EQ(lines[1]["outcome"], "already_matches");
  // The digest is logged for the run that changed nothing as well, so the log shows which archive
  // the version was compared with.
  EXPECT_EQ(lines[1]["archive_sha256"], lines[0]["archive_sha256"]);
  for (const Json& line : lines) {
    // The values depend on the machine and the moment, so just the presence of the keys is
    // checked.
    for (const char* key : {"time", "machine", "user", "version", "exit_status"}) {
      EXPECT_TRUE(line.contains(key)) << key;
    }
  }
}

TEST_F(UnattendedCli, SafetyBackupFolderKeepsOnlyTheNewestOfTheVersion) {
  // The contents are plain words, not archives, so a backup's version and age have to be read from
  // its name.
  testing::MakeTree(Work("backups"),
                    {{"AutoBackup_BeforeRestore_SU2024_20240101-000000.qvl", "oldest"},
                     {"AutoBackup_BeforeRestore_SU2024_20250101-000000.qvl", "older"},
                     {"AutoBackup_BeforeRestore_SU2023_20200101-000000.qvl", "other version"},
                     {"AutoBackup_BeforeRestore_SU2024_notes.qvl", "not ours"}});
  // With the backup this run makes, 2024 has three stamped ones. Keeping 2 removes 20240101. The
  // 2023 file belongs to another version and "notes" is no time stamp, so neither is counted or
  // removed.
  const CliRun run = Run({"restore", "all.qvl", "--version", "2024", "--safety-backup-dir",
                          "backups", "--keep-safety-backups", "2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto names = testing::FolderNames(Work("backups"));
  // Three of the files laid out above and the new one. The indexes below rely on name order: 2023
  // before 2024, an earlier stamp before a later one, and digits before "notes".
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "AutoBackup_BeforeRestore_SU2023_20200101-000000.qvl");
  EXPECT_EQ(names[1], "AutoBackup_BeforeRestore_SU2024_20250101-000000.qvl");
  // The stamp is the time of the run, so just its beginning can be compared.
  EXPECT_TRUE(names[2].starts_with("AutoBackup_BeforeRestore_SU2024_20")) << names[2];
  EXPECT_EQ(names[3], "AutoBackup_BeforeRestore_SU2024_notes.qvl");
}

// The pretend SketchUp and the program that looks for it run as a user of
// their own: every other test's restore, run as this test's user, looks only
// at its own user's processes and never sees this SketchUp.
TEST_F(UnattendedCli, NeverEndsARunningSketchUpOnlyWaitsForIt) {
  if (!testing::RunsAsRoot()) GTEST_SKIP() << "needs root to run as another user";
  const std::vector<std::string> as_other_user = {
      "/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
      "--clear-groups",   "env",           "HOME=" + work_.path().string()};
  testing::ScopedTempDir programs;
  // A copy of `sleep` under SketchUp's file name gives a running process of that name, and its
  // argument decides how many seconds it lives.
  const auto image = programs / "SketchUp.exe";
  std::filesystem::copy_file("/bin/sleep", image);
  std::filesystem::permissions(image, std::filesystem::perms::all);
  // The folder was made by root; the other user has to be able to enter it and execute the image.
  std::filesystem::permissions(programs.path(), std::filesystem::perms::all);
  // The fixture and the backup were written by root. Without the change of owner, the restore
  // would fail on permissions instead of on the running program.
  for (const std::filesystem::path& root : {fixture_.dir().path(), work_.path()}) {
    ASSERT_EQ(RealProcessRunner().Run({"chown", "-R", "65534:65534", root.string()})->exit_code, 0);
  }
  const auto run_as_other_user = [&](const std::vector<std::string>& arguments) {
    return RunCli(work_.path(), arguments, as_other_user);
  };
  const auto start_as_other_user = [&](const std::string& seconds) {
    // The first four elements are setpriv and its three options; `env` and HOME are left out.
    // Adding an option to setpriv above means changing this 4 as well.
    std::vector<std::string> argv(as_other_user.begin(), as_other_user.begin() + 4);
    argv.insert(argv.end(), {image.string(), seconds});
    return testing::StartLinuxProgram(argv);
  };
  const auto before = WrittenState();

  // Ten minutes is far longer than both runs take, so the program does not end by itself while
  // they look for it.
  const int staying = start_as_other_user("600");
  // Waiting 0 seconds and waiting 1 second must end alike, with status 5. 2024 still differs from
  // the archive here, so --if-different does not end the run early as a match.
  for (const char* wait : {"0", "1"}) {
    SCOPED_TRACE(wait);
    const CliRun run =
        run_as_other_user({"restore", "all.qvl", "--version", "2024", "--no-safety-backup",
                           "--if-different", "--wait-for-sketchup", wait});
    EXPECT_EQ(run.exit_code, 5) << run.err;
    EXPECT_TRUE(Contains(run.err, "没有做任何更改")) << run.err;
    EXPECT_EQ(WrittenState(), before);
  }
  testing::KillLinuxProgram(staying);
  // Also shows that EndedBySignal does report a killed program, which gives weight to the false
  // expected for `closing` below.
  EXPECT_TRUE(testing::EndedBySignal(staying));

  // Closes while the restore waits (or before it looks; either way it runs).
  const int closing = start_as_other_user("2");
  const CliRun run = run_as_other_user({"restore", "all.qvl", "--version", "2024",
                                        "--no-safety-backup", "--wait-for-sketchup", "600"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "环境部署完毕")) << run.out;
  // The sleep of 2 seconds has to reach its own end. A restore that killed it to get on sooner
  // would show here.
  EXPECT_FALSE(testing::EndedBySignal(closing));
  EXPECT_EQ(run_as_other_user({"check", "all.qvl", "--version", "2024"}).exit_code, 0);
}

TEST_F(UnattendedCli, FetchesHttpsArchivesPinnedByDigestAndRefusesHttp) {
  testing::LoopbackHttpsServer server;
  server.Serve("env/all.qvl", ReadFileBytes(Work("all.qvl")));
  testing::ScopedTempDir temp;
  // Leaves TMPDIR as the place for temporary files, so downloads land in `temp`, where the loop at
  // the end looks for leftovers.
  testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
  testing::ScopedEnvironmentVariable tmpdir("TMPDIR", temp.path().string());
  const std::string address = server.base_url() + "/env/all.qvl";
  // sha256sum prints the 64 hexadecimal digits first and then the file name. Using it gives a
  // digest that does not come from the program under test.
  const std::string digest = RealProcessRunner()
                                 .Run({"sha256sum", Work("all.qvl").string()})
                                 ->standard_output.substr(0, 64);
  // Well formed but wrong: 64 hexadecimal digits pass the option's check, so the runs end with 6
  // for a mismatch and not with 2 for a malformed option.
  const std::string wrong(64, 'a');
  const auto before = WrittenState();

  const CliRun unpinned = Run({"check", address, "--version", "2024"});
  // Here 1 means that differences were found: the download worked, and 2024 has not been restored
  // yet. The missing digest brings a notice and does not stop the check.
  EXPECT_EQ(unpinned.exit_code, 1) << unpinned.err;
  EXPECT_TRUE(Contains(unpinned.out, "没有用 --sha256 固定")) << unpinned.out;

  // 6 is a digest that does not match, for downloads and local files alike; 2 is an address
  // refused for its scheme; 1 is a download that failed.
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    std::string message;
  } refused[] = {
      {"wrong digest", {"restore", address, "--version", "2024", "--sha256", wrong}, 6, "不符"},
      {"wrong digest, check",
       {"check", address, "--version", "2024", "--sha256", wrong},
       6,
       "不符"},
      {"http",
       {"restore", server.http_base_url() + "/env/all.qvl", "--version", "2024"},
       2,
       "只能从 https://"},
      {"not found",
       {"restore", server.base_url() + "/env/none.qvl", "--version", "2024"},
       1,
       "下载档案失败"},
      {"local file, wrong digest",
       {"restore", "all.qvl", "--version", "2024", "--sha256", wrong},
       6,
       "不符"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_EQ(WrittenState(), before);
  }

  // A shared-access token in the query is never shown nor logged.
  const CliRun pinned = Run({"restore", address + "?sig=secret", "--version", "2024", "--sha256",
                             digest, "--no-safety-backup", "--if-different", "--log", "run.log"});
  EXPECT_EQ(pinned.exit_code, 0) << pinned.err;
  // The word comes from the notice that the unpinned check printed, so its absence shows that
  // giving a digest silences the notice.
  EXPECT_FALSE(Contains(pinned.out, "固定")) << pinned.out;
  EXPECT_TRUE(Contains(pinned.out, "环境部署完毕")) << pinned.out;
  EXPECT_FALSE(Contains(pinned.out + pinned.err + ReadFileBytes(Work("run.log")), "secret"));
  // The query is cut to "?…", so a reader of the log can see that there was one.
  EXPECT_EQ(JsonOf(ReadFileBytes(Work("run.log")))["archive"], address + "?…");
  EXPECT_EQ(Run({"check", address, "--version", "2024", "--sha256", digest}).exit_code, 0);
  // Every download was removed.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
    // Folders may remain; a regular file means that some run, successful or refused, left its
    // download behind.
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

TEST_F(UnattendedCli, RunsAppendingToOneLogAtOnceLeaveEveryLineWhole) {
  // Each run is a dry run, so the six at once do not alter 2024 under one another; what they share
  // for writing is the log.
  constexpr int kRuns = 6;
  // The work folder and the program arrive as $0 and $1 instead of being pasted into the script,
  // so their paths need no quoting. Each run goes into the background, and `wait` holds the shell
  // until they have ended.
  std::string script = "cd \"$0\" || exit 9; for i in $(seq " + std::to_string(kRuns) +
                       "); do \"$1\" restore all.qvl --version 2024 --dry-run --log run.log "
                       ">/dev/null 2>&1 & done; wait";
  const ProcessOutput ran =
      RealProcessRunner()
          .Run({"/bin/sh", "-c", script, work_.path().string(), testing::CliPath()})
          .value();
  // A bare `wait` returns 0 whatever the runs returned, so this catches a failed `cd` (status 9),
  // while the log below tells how the runs went.
  ASSERT_EQ(ran.exit_code, 0);
  std::istringstream log(ReadFileBytes(Work("run.log")));
  int lines = 0;
  // Two mixed lines would fail to parse as JSON, and a lost or split line would make the count
  // differ from kRuns.
  for (std::string line; std::getline(log, line); ++lines) {
    EXPECT_EQ(JsonOf(line)["outcome"], "dry_run") << line;
  }
  EXPECT_EQ(lines, kRuns);
}

}  // namespace
}  // namespace tidewell
