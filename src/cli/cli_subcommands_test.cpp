// tidewell-cli's subcommands, run as the real program: exit statuses, what
// goes to standard output and standard error, and what they do on disk.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/json.h"
#include "base/path_text.h"
#include "platform/process.h"
#include "support/cli_program.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::CliRun;
using testing::FileSpec;
using testing::JsonOf;
using testing::RunCli;
using testing::ReadFileBytes;
using testing::SketchUpFixture;

// Two versions: 2025 to back up from, 2024 to restore into.
class CliSubcommands : public ::testing::Test {
 protected:
  // Each value here is picked so that restoring 2025 into 2024 gives one known outcome, and the
  // tests below rely on the differences. Changing a file or a key in either version means changing
  // the expected plans, counts and names further down.
  CliSubcommands() {
    fixture_.AddVersion("2025",
                        R"({"Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "new"}},
                            "Shared for All Computers": {"Preferences": {"AutoSave": true}}})",
                        R"({"This Computer Only": {"Extensions": {"fresh": 1}}})");
    // new.rb and the folder new/ together make up one extension, "new", so these three plugin
    // files count as two extensions. plan.skp and line.style are the two items that the env part
    // carries.
    fixture_.AddRoamingFiles("2025", {{"Plugins/same.rb", "archived version"},
                                      {"Plugins/new.rb", "brand new"},
                                      {"Plugins/new/deep.rb", "deep"},
                                      {"Templates/plan.skp", "plan"},
                                      {"Styles/line.style", "line"}});
    // Shortcut_1 and AutoSave differ from 2025, so a restore changes them; Num_Shortcuts is 1 in
    // both, so it must not show up as a change. timestamp exists only here and has to outlive the
    // merge.
    fixture_.AddVersion("2024",
                        R"({"Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "old"}},
                            "Shared for All Computers": {"Preferences": {"AutoSave": false}},
                            "timestamp": 7})",
                        R"({"This Computer Only": {"Extensions": {"stale": 1},
                                                    "Secret": {"api_key": "x"}}})");
    // Against 2025's files this gives each kind of change: same.rb and line.style are replaced,
    // gone.rb and old.skp are removed, new.rb, new/deep.rb and plan.skp are added. report.pdf must
    // appear in no plan and stay on disk.
    fixture_.AddRoamingFiles("2024", {{"Plugins/same.rb", "old"},
                                      {"Plugins/gone.rb", "to be removed"},
                                      {"Templates/old.skp", "old template"},
                                      {"Templates/report.pdf", "kept: no backup carries it"},
                                      {"Styles/line.style", "older line"}});
  }

  // The Linux program through /bin/sh; scripts/test-windows runs the Windows
  // one's backup, inspection and restore.
  void SetUp() override { TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms); }

  // The program runs inside work_, so a bare name such as "all.qvl" in the arguments is the same
  // file as Work("all.qvl") in the checks.
  CliRun Run(const std::vector<std::string>& arguments) { return RunCli(work_.path(), arguments); }
  std::filesystem::path Work(const std::string& name) const { return work_ / name; }

  // An archive of all of 2025.
  std::filesystem::path Backup() {
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and do not compile
    // in a function that returns a path. After a failed backup the calling test therefore still
    // runs on, with a path that may not exist.
    const CliRun run = Run({"backup", "--version", "2025", "--desc", "全部", "all.qvl"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return Work("all.qvl");
  }

  // Declaration order matters. environment_ is initialised by a call on fixture_, so fixture_ has
  // to be constructed first; destruction runs in reverse, so the environment scope ends while the
  // fixture still exists. Both are ready before the constructor body adds the versions.
  SketchUpFixture fixture_;
  SketchUpFixture::EnvironmentScope environment_ = fixture_.UseAsEnvironment();
  testing::ScopedTempDir work_;
};

// Each case is turned down with status 2 over its arguments alone. The archives named here do not
// exist, yet no message is about a missing file: the arguments are judged before any file is
// opened.
TEST_F(CliSubcommands, RefusesArgumentsThatDoNotFitWithExitStatusTwo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{}, "缺少子命令"},
      {{"recover"}, "未知子命令 recover"},
      {{"invoke"}, "用法: tidewell-cli invoke"},
      {{"invoke", "get_app_version", "{"}, "ARGS_JSON is not valid JSON"},
      {{"versions", "--verbose"}, "未知选项: --verbose"},
      {{"versions", "-v"}, "未知选项: -v"},
      {{"versions", "2024"}, "多余的参数: 2024"},
      {{"backup", "out.qvl"}, "缺少选项 --version"},
      {{"backup", "--version", "2025"}, "缺少参数 OUT.qvl"},
      {{"backup", "out.qvl", "--version"}, "选项 --version 缺少值 V"},
      {{"backup", "--version", "2025", "--version", "2024", "o.qvl"}, "选项重复: --version"},
      {{"backup", "--version=2025", "--parts", "plugins,fonts", "o.qvl"}, "不认识: \"fonts\""},
      {{"backup", "--version=2025", "--parts=", "o.qvl"}, "不认识: \"\""},
      {{"backup", "--version=2025", "--parts", "plugins,", "o.qvl"}, "不认识: \"\""},
      {{"inspect", "--json=yes", "a.qvl"}, "选项 --json 不带值"},
      {{"verify", "a.qvl", "b.qvl"}, "多余的参数: b.qvl"},
      {{"verify", "--progress", "--no-progress", "a.qvl"}, "不能同时使用"},
      {{"restore", "a.qvl", "--version", "2024", "--dry-run", "--safety-backup", "s.qvl"},
       "--dry-run 不做安全备份"},
      {{"restore", "a.qvl", "--version", "2024", "--no-safety-backup", "--safety-backup", "s.qvl"},
       "不能同时使用"},
      {{"restore", "--version", "2024"}, "缺少参数 ARCHIVE"},
      {{"restore", "a.qvl", "--version", "2024", "--only", "a", "--except", "b"},
       "--only 与 --except 不能同时使用"},
  };
  for (const Case& c : cases) {
    // The joined arguments go into the failure trace, since the cases have no names of their own.
    std::string trace;
    for (const auto& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 2);
    // A usage error writes to standard error only. That differs from a failure met while working,
    // which under --json also puts an error document on standard output.
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Checked once after all the cases: none of the refused backup commands, several of which name
  // an output file, may have left anything in the working folder.
  EXPECT_TRUE(testing::FolderNames(work_.path()).empty());
}

TEST_F(CliSubcommands, ExplainsEverySubcommandAndItsOptions) {
  const CliRun overview = Run({"--help"});
  EXPECT_EQ(overview.exit_code, 0);
  for (const char* name : {"versions", "backup", "inspect", "verify", "restore", "invoke"}) {
    // The line break and two spaces in front tie the match to the start of an indented list line,
    // so a subcommand merely mentioned in running text does not count.
    EXPECT_NE(overview.out.find(std::string("\n  ") + name), std::string::npos) << name;
  }
  EXPECT_NE(overview.out.find("3 verify 发现问题"), std::string::npos);
  // --help wins over the unknown option beside it: the help is printed with status 0, where
  // --bogus alone would be a usage error.
  const CliRun restore = Run({"restore", "--help", "--bogus"});
  EXPECT_EQ(restore.exit_code, 0);
  // rfind with position 0 can match only at the very start, so this is a prefix test: the usage
  // line has to come first in the output.
  EXPECT_EQ(restore.out.rfind("用法: tidewell-cli restore ARCHIVE [选项]", 0), 0u);
  for (const char* option : {"--version V", "--parts LIST", "--dry-run", "--no-safety-backup",
                             "--safety-backup FILE", "--json"}) {
    EXPECT_NE(restore.out.find(option), std::string::npos) << option;
  }
  for (const char* name : {"versions", "backup", "inspect", "verify"}) {
    EXPECT_EQ(Run({name, "-h"}).out.rfind("用法: tidewell-cli " + std::string(name), 0), 0u);
  }
}

TEST_F(CliSubcommands, ListsVersionsWithTheirDataFolders) {
  const CliRun text = Run({"versions"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_NE(text.out.find("数据来源: APPDATA " + fixture_.appdata().string()), std::string::npos);
  // Newest first. The JSON list keeps the same order, which is why 2024 is element 1 below.
  EXPECT_LT(text.out.find("SketchUp 2025"), text.out.find("SketchUp 2024"));

  const Json list = JsonOf(Run({"versions", "--json"}));
  ASSERT_EQ(list.size(), 2u);
  // The whole object is compared, so a field added to or dropped from the listing fails here until
  // this expectation is changed with it.
  EXPECT_EQ(list[1], (Json{{"version", "2024"},
                           {"roaming", fixture_.Roaming("2024").string()},
                           {"local", fixture_.Local("2024").string()},
                           {"started", true},
                           {"wine_prefix", nullptr}}));
}

// A new machine is set up before SketchUp's first start: a version installed
// but never started is listed and restored to, with nothing to back up first.
TEST_F(CliSubcommands, RestoresIntoAVersionInstalledButNeverStarted) {
  // The archive is taken before 2026 is added. From then on 2026 is the newest version and
  // therefore element 0 of the JSON list, the index used before and after the restore.
  const std::filesystem::path archive = Backup();
  fixture_.AddNeverStartedVersion("2026");
  const CliRun listed = Run({"versions"});
  EXPECT_NE(listed.out.find("SketchUp 2026（已安装，尚未启动过：可以恢复到这里，还没有可备份的环境）"),
            std::string::npos)
      << listed.out;
  EXPECT_EQ(JsonOf(Run({"versions", "--json"}))[0]["started"], false);
  EXPECT_NE(Run({"backup", "--version", "2026", "none.qvl"}).exit_code, 0);

  // No --no-safety-backup is given, so the restore has to decide by itself that there is nothing
  // to protect, say so, and go on instead of failing the way the backup of 2026 just did.
  const CliRun restore = Run({"restore", archive.string(), "--version", "2026"});
  ASSERT_EQ(restore.exit_code, 0) << restore.err;
  EXPECT_NE(restore.out.find("SketchUp 2026 尚未启动过，没有需要保护的环境，不做安全备份"),
            std::string::npos);
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2026") / "Plugins/new/deep.rb"), "deep");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2026") / "Templates/plan.skp"), "plan");
  const Json shared = ParseJson(ReadFileBytes(fixture_.Roaming("2026") / "SharedPreferences.json")).value();
  EXPECT_EQ(shared["Shared for All Computers"]["Preferences"]["AutoSave"], true);
  // SketchUp has taken it up: an ordinary version from now on.
  EXPECT_EQ(JsonOf(Run({"versions", "--json"}))[0]["started"], true);
}

// An answer that never reached its file is no success: a script reading it
// would take nothing for the answer.
TEST_F(CliSubcommands, FailsWhenStandardOutputCannotBeWritten) {
  // The commands cover different ways of writing an answer: JSON, plain text, an invoke result,
  // the help and the self-check. Each has to notice the failed write.
  const std::vector<std::vector<std::string>> commands = {
      {"versions", "--json"}, {"versions"}, {"invoke", "get_app_version"}, {"--help"},
      {"--self-check"}};
  for (const auto& arguments : commands) {
    SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments[1] : ""));
    // The first argument after the sh script becomes $0 and the rest become "$@". So $0 is the
    // stderr file's path and "$@" is the program with its arguments. exec replaces the shell, so
    // the exit status is the program's own. Linux's /dev/full accepts being opened and then fails
    // writes with ENOSPC, error 28.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" >/dev/full 2>\"$0\"",
                                     Work("stderr").string(), testing::CliPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(RealProcessRunner().Run(argv).value().exit_code, 1);
    // Compared whole, so the error has to be reported exactly once. The shell's 2> empties the
    // file for each command, so nothing from the previous one is left in it.
    EXPECT_EQ(ReadFileBytes(Work("stderr")),
              "错误: 写入标准输出失败: No space left on device (os error 28)\n");
  }
}

TEST_F(CliSubcommands, BacksUpWhatTheWindowWouldAndShowsItLikeTheRestoreScreen) {
  // shortcuts is left out of --parts on purpose: the answer, the inspected payload and the text
  // form each have to show it as absent while the other two parts are present.
  const CliRun made = Run({"backup", "--version", "2025", "--parts", "plugins,env", "--compress",
                           "--desc", "机房 A", "--json", "lab.qvl"});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  EXPECT_EQ(made.err, "");  // no terminal, no bar
  const Json answer = JsonOf(made);
  EXPECT_EQ(answer["message"], "备份创建成功！");
  // The output path is answered in full although the argument was only a bare name.
  EXPECT_EQ(answer["output"], Work("lab.qvl").string());
  EXPECT_EQ(answer["counts"]["plugins_count"], 2);  // new.rb and same.rb
  EXPECT_EQ(answer["parts"], (Json{{"plugins", true}, {"shortcuts", false}, {"env", true}}));

  const Json info = JsonOf(Run({"inspect", "lab.qvl", "--json"}));
  EXPECT_EQ(info["engine"], "v2");
  EXPECT_EQ(info["data"]["description"], "机房 A");
  EXPECT_EQ(info["data"]["su_version"], "2025");
  EXPECT_EQ(info["data"]["payload"]["has_shortcuts"], false);
  // plan.skp and line.style: the count takes in templates and styles together. The text form shows
  // the same 2.
  EXPECT_EQ(info["data"]["payload"]["env_count"], 2);
  Json names = Json::array();
  // Only the names are compared. The archive's three plugin files come out as two items, because
  // new/deep.rb belongs to "new" along with new.rb.
  for (const Json& item : info["extensions"]) names.push_back(item["name"]);
  EXPECT_EQ(names, (Json{"new", "same"}));

  const CliRun shown = Run({"inspect", "lab.qvl"});
  EXPECT_EQ(shown.exit_code, 0);
  // The program's version is matched only up to "0.", so a later number after that does not break
  // the test. The last text also fixes that the first extension directly follows its heading.
  for (const char* line :
       {"系统引擎: 环境同步工具 0.", "来源版本: SketchUp 2025", "包含快捷键: 未包含",
        "偏好与模板: 系统设置 + 2 个模板/样式", "备注说明: 机房 A", "插件清单: 2 项\n  new\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line;
  }
}

TEST_F(CliSubcommands, BackupFailuresLeaveExistingFilesAlone) {
  testing::MakeTree(work_.path(), {{"taken.qvl", "an earlier backup"}});
  // Without --force an existing output file stops the backup. With --json the failure is given
  // twice, as text on standard error and as an object on standard output, and both are checked.
  const CliRun taken = Run({"backup", "--version", "2025", "taken.qvl", "--json"});
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_NE(taken.err.find("文件已存在"), std::string::npos);
  EXPECT_EQ(JsonOf(taken)["error"],
            "文件已存在: " + Work("taken.qvl").string() + "（用 --force 覆盖）");
  EXPECT_EQ(ReadFileBytes(Work("taken.qvl")), "an earlier backup");

  const CliRun missing = Run({"backup", "--version", "2023", "new.qvl"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("没有找到已安装的 SketchUp 2023"), std::string::npos);
  // A backup that fails over its source version must not leave an empty or partial output file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(Work("new.qvl")));

  // The same file that was refused above is replaced once --force is given; verify then shows that
  // it now holds an archive and no longer the placeholder text.
  EXPECT_EQ(Run({"backup", "--version", "2025", "--force", "taken.qvl"}).exit_code, 0);
  EXPECT_EQ(Run({"verify", "taken.qvl"}).exit_code, 0);
}

// The system itself fails a folder's listing (strace injects the error from
// outside, as a failing disk would): an I/O error fails the backup naming
// the folder and the earlier archive stays; a folder the user may not read is
// left out and the backup goes on.
TEST_F(CliSubcommands, BackupFailsForAFolderTheSystemCannotListButSkipsOneItMayNotRead) {
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
  // This one folder is made to fail. It holds deep.rb, while new.rb lies beside it in Plugins, so
  // the two files tell a skipped folder apart from a skipped tree.
  const std::filesystem::path deep = fixture_.Roaming("2025") / "Plugins/new";
  struct Case {
    const char* name;
    std::string injection;
    int exit_code;
    std::string error;
  } cases[] = {
      {"opening fails", "inject=openat:error=EIO", 1,
       "无法读取文件夹 " + deep.string() + ": Input/output error (os error 5)"},
      {"listing fails", "inject=getdents64:error=EIO", 1,
       "无法读取文件夹 " + deep.string() + ": Input/output error (os error 5)"},
      {"access refused", "inject=openat:error=EACCES", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the earlier archive's text in place for each case, so that a case does not depend on
    // what the one before it did to b.qvl.
    testing::MakeTree(work_.path(), {{"b.qvl", "an earlier backup"}});
    // Cuts the system call's name out of the injection text: "inject=" is 7 characters long, and
    // in "inject=openat:error=EIO" the colon is at index 13, so substr(7, 6) gives "openat". The
    // same name is then used for strace's trace= filter, which has to include the call being
    // injected.
    const std::string syscall = c.injection.substr(7, c.injection.find(':') - 7);
    // The last list is put in front of the program as its wrapper. -P limits strace to calls that
    // touch the one folder, so all other files open normally; -f follows child processes and
    // threads; -o /dev/null keeps the trace out of the standard error that the test reads.
    const CliRun run = RunCli(work_.path(),
                              {"backup", "--version", "2025", "--force", "--json", "b.qvl"},
                              // LeakSanitizer cannot work under a tracer (sanitizer build).
                              {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                               "/usr/bin/strace", "-f", "-o", "/dev/null", "-P", deep.string(),
                               "-e", "trace=" + syscall, "-e", c.injection});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.exit_code != 0) {
      EXPECT_EQ(JsonOf(run)["error"], c.error);
      // The old bytes have to survive although --force was given: permission to replace the file
      // must not cost the user the earlier archive when the new one cannot be finished.
      EXPECT_EQ(ReadFileBytes(Work("b.qvl")), "an earlier backup");
      continue;
    }
    // A dry-run restore serves as a way to look inside the new archive. new.rb in the plan shows
    // that the rest of Plugins was backed up; deep.rb must be missing because its folder could not
    // be read.
    const CliRun plan = Run({"restore", "b.qvl", "--version", "2024", "--dry-run", "--json"});
    const std::string changes = JsonOf(plan)["folders"][0]["changes"].dump();
    EXPECT_NE(changes.find("new.rb"), std::string::npos) << changes;
    EXPECT_EQ(changes.find("deep.rb"), std::string::npos) << changes;
  }
}

// SketchUp's preference files are the user's own, and extensions keep their
// data in them: a file far beyond what an archive's entries may hold (here
// over 16 MiB and a million values) is backed up and merged into whole.
TEST_F(CliSubcommands, LargePreferenceFilesBackUpAndRestoreWhole) {
  // Builds a valid preference file over both sizes: a string of 20 << 20 = 20,971,520 bytes and an
  // array of 1,100,000 zeros. The filler character marks which version a blob came from.
  const auto large_private = [](const std::string& extension, char filler) {
    std::string zeros;
    // The first zero goes in without a comma, so three rounds would give "0,0,0"; a leading or
    // trailing comma would make the array invalid JSON.
    for (int i = 0; i < 1'100'000; ++i) zeros += i == 0 ? "0" : ",0";
    // In a raw string the doubled backslashes stay doubled, which JSON reads as single ones: the
    // value is C:\T\plan.skp. The inspection below is expected to answer its last part, plan.skp.
    return R"({"This Computer Only": {"Extensions": {")" + extension +
           R"(": 1}, "Preferences": {"DefaultTemplate26": "C:\\T\\plan.skp"}},
               "BigTool": {"Blob": ")" +
           std::string(20 << 20, filler) + R"(", "Table": [)" + zeros + "]}}";
  };
  testing::MakeTree(fixture_.Local("2025"), {{"PrivatePreferences.json", large_private("fresh", 'x')}});
  testing::MakeTree(fixture_.Local("2024"), {{"PrivatePreferences.json", large_private("stale", 'y')}});
  const std::filesystem::path archive = Backup();

  const Json payload = JsonOf(Run({"inspect", archive.string(), "--json"}))["data"]["payload"];
  EXPECT_EQ(payload["default_template"], "plan.skp");
  const CliRun restored = Run({"restore", archive.string(), "--version", "2024"});
  ASSERT_EQ(restored.exit_code, 0) << restored.err;

  // The merged file is still over 20 MiB, so it is parsed with limits passed explicitly, unlike
  // the small preference files read back in other tests.
  const Json merged = ParseJson(ReadFileBytes(fixture_.Local("2024") / "PrivatePreferences.json"),
                                kOwnFileJsonLimits)
                          .value();
  // Extensions is taken over from the archive as a whole: "fresh" arrives and the target's "stale"
  // goes, where a key-by-key merge would have left both.
  EXPECT_EQ(merged["This Computer Only"]["Extensions"], Json({{"fresh", 1}}));
  // BigTool is in both files, and the y filler shows that the target's own copy was kept, at full
  // length. With x the archive would have overwritten data that a restore does not own.
  EXPECT_EQ(merged["BigTool"]["Blob"], std::string(20 << 20, 'y'));
  EXPECT_EQ(merged["BigTool"]["Table"].size(), 1'100'000u);
}

TEST_F(CliSubcommands, VerifyNamesEveryDamagedEntryAndAnswersThree) {
  const std::string manifest = R"({"payload": {"has_plugins": true}})";
  // good.rb is the sound entry. crc.rb and the last entry are given checksums that do not fit
  // their content, short.rb a size of 99 for four bytes. evil.rb climbs out of the folder, the two
  // a.rb spellings differ only in their separator, and "/" names no file at all.
  testing::WriteZip(Work("bad.qvl"), {{"manifest.json", manifest},
                                      {"Plugins/good.rb", "fine", testing::kDeflate},
                                      {"Plugins/crc.rb", "data", testing::kStored, std::nullopt, 0x1234},
                                      {"Plugins/short.rb", "data", testing::kStored, std::nullopt,
                                       std::nullopt, 99},
                                      {"../../etc/evil.rb", "x"},
                                      {"Plugins/a.rb", "1"},
                                      {"Plugins\\a.rb", "2"},
                                      {"/", "x"},
                                      {"Plugins/\x1b]0;owned\x07.rb", "x", testing::kStored,
                                       std::nullopt, 1}});
  const CliRun run = Run({"verify", "bad.qvl", "--json"});
  EXPECT_EQ(run.exit_code, 3) << run.err;
  const Json answer = JsonOf(run);
  EXPECT_EQ(answer["ok"], false);
  // A multiset keeps repeats, so an entry reported twice would fail the comparison as surely as
  // one left out.
  std::multiset<std::string> named;
  for (const Json& problem : answer["problems"]) {
    // A problem that concerns two entries at once has a null entry and is recorded as "". That is
    // the clash between the two a.rb names, so neither of them appears by itself.
    named.insert(problem["entry"].is_null() ? "" : problem["entry"].get<std::string>());
  }
  EXPECT_EQ(named, (std::multiset<std::string>{"Plugins/crc.rb", "Plugins/short.rb",
                                               "../../etc/evil.rb", "/", "",
                                               "Plugins/\x1b]0;owned\x07.rb"}));
  // This searches the raw JSON text, where a backslash is escaped: the entry Plugins\a.rb is
  // written there with two, and the C++ literal doubles each of those again.
  EXPECT_NE(run.out.find("写入同一位置: Plugins/a.rb 与 Plugins\\\\a.rb"), std::string::npos);
  EXPECT_NE(run.out.find("只会写到 etc/evil.rb"), std::string::npos);

  const CliRun text = Run({"verify", "bad.qvl"});
  EXPECT_EQ(text.exit_code, 3);
  EXPECT_NE(text.out.find("Plugins/crc.rb: "), std::string::npos);
  // The same six as in the JSON answer: the clash counts once although it involves two entries.
  EXPECT_NE(text.out.find("发现 6 个问题"), std::string::npos);
  // A terminal never sees an archive's control characters.
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  // The two control bytes are shown as readable four-character escapes, \x1b and \x07, so the user
  // can still tell which entry is meant.
  EXPECT_NE(text.out.find("Plugins/\\x1b]0;owned\\x07.rb: "), std::string::npos) << text.out;

  testing::MakeTree(work_.path(), {{"not.qvl", "plain text"}});
  // Status 3 is kept for an archive that could be read and has problems. A file that is no
  // archive, or one that is missing, is a plain failure with status 1.
  const CliRun unreadable = Run({"verify", "not.qvl"});
  EXPECT_EQ(unreadable.exit_code, 1);
  EXPECT_NE(unreadable.err.find("无法解析档案"), std::string::npos);
  EXPECT_EQ(Run({"verify", "missing.qvl"}).exit_code, 1);

  const CliRun sound = Run({"verify", Backup().string()});
  EXPECT_EQ(sound.exit_code, 0);
  // The fixture puts five files in 2025's folders; the count is higher because it covers the
  // archive's other entries too.
  EXPECT_NE(sound.out.find("档案完好: 8 个文件"), std::string::npos) << sound.out;
}

// The dry run's plan, checked against what the real restore then does to the
// same environment.
TEST_F(CliSubcommands, DryRunPlanIsWhatTheRestoreDoes) {
  const std::filesystem::path archive = Backup();
  // Reads the target's three folders into one map with keys such as "Plugins/new/deep.rb", the
  // same form that the plan's paths are brought into below. Called before and after the restore,
  // it gives the two states to compare.
  const auto trees = [&] {
    std::map<std::string, std::string> files;
    for (const auto& [folder, base] :
         {std::pair{"Plugins", fixture_.Roaming("2024") / "Plugins"},
          std::pair{"Templates", fixture_.Roaming("2024") / "Templates"},
          std::pair{"Styles", fixture_.Roaming("2024") / "Styles"}}) {
      for (const auto& [path, content] : testing::SnapshotTree(base)) {
        // A path ending in "/" is a folder. Folders are left out because the comparison is about
        // files, which is what the expected plan lists.
        if (!path.ends_with("/")) files[std::string(folder) + "/" + path] = content;
      }
    }
    return files;
  };
  const auto before = trees();
  const std::string shared_before =
      ReadFileBytes(fixture_.Roaming("2024") / "SharedPreferences.json");

  const CliRun dry = Run({"restore", archive.string(), "--version", "2024", "--dry-run", "--json"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(trees(), before);
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "SharedPreferences.json"), shared_before);
  // The archive is still alone in the working folder: a dry run makes no safety backup there
  // either.
  EXPECT_TRUE(testing::FolderNames(work_.path()) == std::vector<std::string>{"all.qvl"});
  const Json plan = JsonOf(dry);
  // Each extension's verdict for the target, and the archive's newer source.
  EXPECT_EQ(plan["extensions"],
            (Json{{{"name", "new"}, {"display_name", nullptr}, {"fit", "fits"}, {"verdict", "兼容"}},
                  {{"name", "same"}, {"display_name", nullptr}, {"fit", "fits"}, {"verdict", "兼容"}}}));
  const CliRun shown = Run({"restore", archive.string(), "--version", "2024", "--dry-run"});
  for (const char* line : {"注意: 档案来自较新的 SketchUp 2025，目标是 SketchUp 2024",
                           "插件兼容性 (SketchUp 2024，Ruby 3.2):\n  ✓ new: 兼容\n"}) {
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << "\n" << shown.out;
  }

  std::map<std::string, std::string> planned;  // path -> kind
  std::map<std::string, std::uint64_t> planned_sizes;
  for (const Json& folder : plan["folders"]) {
    // A folder's changes are relative to its target, so the target's last component is put in
    // front: "deep.rb" under Plugins/new/ becomes "Plugins/new/deep.rb".
    const std::string name =
        PathToUtf8(PathFromUtf8(folder["target"].get<std::string>()).filename());
    for (const Json& change : folder["changes"]) {
      const std::string path = name + "/" + change["path"].get<std::string>();
      planned[path] = change["kind"];
      // A change without a new size, as for a file that goes away, simply gets no entry, and no
      // size is checked for it later.
      if (change.contains("new_size")) planned_sizes[path] = change["new_size"];
    }
  }
  EXPECT_EQ(planned, (std::map<std::string, std::string>{{"Plugins/gone.rb", "removed"},
                                                         {"Plugins/new.rb", "added"},
                                                         {"Plugins/new/deep.rb", "added"},
                                                         {"Plugins/same.rb", "replaced"},
                                                         {"Styles/line.style", "replaced"},
                                                         {"Templates/old.skp", "removed"},
                                                         {"Templates/plan.skp", "added"}}));

  ASSERT_EQ(Run({"restore", archive.string(), "--version", "2024", "--no-safety-backup"}).exit_code,
            0);
  const auto after = trees();
  std::map<std::string, std::string> happened;
  // Works out what the restore did from the two states alone, without asking the program. A file
  // whose content is the same in both, such as report.pdf, gets no entry, so a plan that listed it
  // would not match.
  for (const auto& [path, content] : after) {
    const auto old = before.find(path);
    if (old == before.end()) {
      happened[path] = "added";
    } else if (old->second != content) {
      happened[path] = "replaced";
    }
    // Where the plan gave a size it has to equal the restored one, 9 for new.rb's "brand new". A
    // path without a planned size is compared with itself and passes.
    EXPECT_EQ(planned_sizes.contains(path) ? planned_sizes[path] : content.size(), content.size())
        << path;
  }
  // Removed files are missing from the later state, so they can only be found by walking the
  // earlier one.
  for (const auto& [path, content] : before) {
    if (!after.contains(path)) happened[path] = "removed";
  }
  EXPECT_EQ(happened, planned);

  // The changes of both preference files go into one map by key. A null old value stands for a key
  // that the restore adds, a null new value for one that it removes. Keys left alone, such as
  // timestamp and Num_Shortcuts, must not be listed.
  std::map<std::string, std::pair<Json, Json>> keys;
  for (const Json& file : plan["preference_files"]) {
    for (const Json& change : file["changes"]) keys[change["key"]] = {change["old"], change["new"]};
  }
  EXPECT_EQ(keys, (std::map<std::string, std::pair<Json, Json>>{
                      {"/Shared for All Computers/Preferences/AutoSave", {false, true}},
                      {"/This Computer Only/Extensions/fresh", {nullptr, 1}},
                      {"/This Computer Only/Extensions/stale", {1, nullptr}},
                      {"/Windows Only/Settings/Shortcut_1", {"old", "new"}}}));
  const Json shared =
      ParseJson(ReadFileBytes(fixture_.Roaming("2024") / "SharedPreferences.json")).value();
  EXPECT_EQ(shared["Windows Only"]["Settings"]["Shortcut_1"], "new");
  EXPECT_EQ(shared["timestamp"], 7);
}

// One extension alone: its namesake is replaced, every other item of the
// target stays, the archive's other items and the other parts stay out; a
// name the archive lacks changes nothing.
TEST_F(CliSubcommands, RestoresOnlyTheChosenItems) {
  const std::filesystem::path archive = Backup();
  const auto plugins_before = testing::SnapshotTree(fixture_.Roaming("2024") / "Plugins");
  const auto templates_before = testing::SnapshotTree(fixture_.Roaming("2024") / "Templates");
  const std::string shared_before = ReadFileBytes(fixture_.Roaming("2024") / "SharedPreferences.json");

  // An unknown name is an error and not an empty selection: the command answers 1, and the plugins
  // are compared in full to show that nothing was touched.
  const CliRun unknown = Run({"restore", archive.string(), "--version", "2024", "--only", "没有这个",
                              "--no-safety-backup"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.err.find("档案中没有名为 \"没有这个\" 的插件、模板或样式"), std::string::npos)
      << unknown.err;
  EXPECT_EQ(testing::SnapshotTree(fixture_.Roaming("2024") / "Plugins"), plugins_before);

  // "NEW" has to find the extension "new": names are matched without regard to case. The dry run
  // and the real restore share this list and differ only in the option added at the end.
  const std::vector<std::string> only = {"restore", archive.string(), "--version", "2024",
                                         "--parts", "plugins", "--only", "NEW"};
  std::vector<std::string> dry_run = only;
  dry_run.push_back("--dry-run");
  const CliRun planned = Run(dry_run);
  ASSERT_EQ(planned.exit_code, 0) << planned.err;
  EXPECT_NE(planned.out.find("+ new.rb"), std::string::npos) << planned.out;
  // Restoring the whole plugins part would remove gone.rb. With --only, the target's other items
  // are outside the selection and must not be planned for removal.
  EXPECT_EQ(planned.out.find("gone.rb"), std::string::npos) << planned.out;
  EXPECT_EQ(planned.out.find("same.rb"), std::string::npos) << planned.out;

  std::vector<std::string> restore = only;
  restore.push_back("--no-safety-backup");
  const CliRun run = Run(restore);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Plugins/new.rb"), "brand new");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Plugins/new/deep.rb"), "deep");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Plugins/same.rb"), "old");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Plugins/gone.rb"), "to be removed");
  EXPECT_EQ(testing::SnapshotTree(fixture_.Roaming("2024") / "Templates"), templates_before);
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "SharedPreferences.json"), shared_before);

  // All but one: the rest of the trees come back, the excepted item stays as it was.
  const CliRun except = Run({"restore", archive.string(), "--version", "2024", "--parts",
                             "plugins,env", "--except", "same", "--no-safety-backup"});
  ASSERT_EQ(except.exit_code, 0) << except.err;
  // The archive carries "archived version" for this file, so "old" shows that --except held it
  // back while plan.skp and line.style from the env part were restored.
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Plugins/same.rb"), "old");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Templates/plan.skp"), "plan");
  EXPECT_EQ(ReadFileBytes(fixture_.Roaming("2024") / "Styles/line.style"), "line");
}

TEST_F(CliSubcommands, RestoreMakesTheWindowsSafetyBackupFirstAndNeverOverwritesOne) {
  const std::filesystem::path archive = Backup();
  const CliRun first =
      Run({"restore", archive.string(), "--version", "2024", "--parts", "plugins"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.out.find("环境部署完毕"), std::string::npos);
  // The same restore again, this time with --json, so that the second safety backup's path can be
  // read from the answer.
  const CliRun second =
      Run({"restore", archive.string(), "--version", "2024", "--parts=plugins", "--json"});
  ASSERT_EQ(second.exit_code, 0) << second.err;

  std::vector<std::string> safety;
  for (const std::string& name : testing::FolderNames(work_.path())) {
    if (name.starts_with("AutoBackup_BeforeRestore_SU2024_")) safety.push_back(name);
  }
  // Each run left a file of its own. The second name ends in _2, so the first backup stays beside
  // it; the indexes here rely on FolderNames listing the first one first.
  ASSERT_EQ(safety.size(), 2u);
  EXPECT_TRUE(safety[1].ends_with("_2.qvl")) << safety[1];
  EXPECT_EQ(JsonOf(second)["safety_backup"], Work(safety[1]).string());
  // The first one holds 2024 as it was: gone.rb is still in it.
  const Json info = JsonOf(Run({"inspect", safety[0], "--json"}));
  EXPECT_EQ(info["data"]["description"], "执行恢复操作前自动生成的安全备份");
  EXPECT_EQ(info["data"]["payload"]["has_shortcuts"], false);
  // Both restores have already removed gone.rb from 2024, so a plan that lists it shows that the
  // first safety backup still carries the file and could bring it back.
  const Json plan = JsonOf(Run({"restore", safety[0], "--version", "2024", "--dry-run", "--json"}));
  EXPECT_EQ(plan["folders"][0]["changes"].dump().find("gone.rb") != std::string::npos, true);

  // all.qvl is a file, so nothing can be created beneath it. A safety backup that cannot be
  // written has to end the restore with a failure instead of letting it go on unprotected.
  const CliRun unwritable = Run(
      {"restore", archive.string(), "--version", "2024", "--safety-backup", "all.qvl/inside.qvl"});
  EXPECT_EQ(unwritable.exit_code, 1);
  EXPECT_NE(unwritable.err.find("环境备份失败，为保护您的数据，恢复流程已终止。"),
            std::string::npos);
}

TEST_F(CliSubcommands, RestoreFailuresAnswerOneAndChangeNothing) {
  testing::MakeTree(work_.path(), {{"broken.qvl", "not an archive"}});
  // Covers the fixture's whole folder, so a stray file or a change in either version would show,
  // not only one in the target's plugins.
  const auto before = testing::SnapshotTree(fixture_.dir().path());
  // The 2019 case has two things wrong and must name the missing version. The last case spells the
  // archive as "./broken.qvl", so the clash with the safety backup has to be found by file and not
  // by comparing the text of the two arguments.
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"restore", "broken.qvl", "--version", "2024", "--no-safety-backup"}, "无法解析档案"},
      {{"restore", "broken.qvl", "--version", "2024", "--dry-run"}, "无法解析档案"},
      {{"restore", "missing.qvl", "--version", "2024", "--dry-run"}, "无法打开档案"},
      {{"restore", "broken.qvl", "--version", "2019", "--dry-run"}, "没有找到已安装的 SketchUp 2019"},
      {{"restore", "broken.qvl", "--version", "2024", "--safety-backup", "./broken.qvl"},
       "安全备份不能写到要恢复的档案"},
  };
  for (const Case& c : cases) {
    // Elements 1 and 3 are the archive and the version, which holds only while each case keeps its
    // arguments in this order.
    SCOPED_TRACE(c.arguments[1] + " " + c.arguments[3]);
    const CliRun run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(testing::SnapshotTree(fixture_.dir().path()), before);
}

// A restore's old content is kept in the history; undo puts it back, and
// the undo is itself an entry that can be undone.
TEST_F(CliSubcommands, HistoryListsWhatRestoresReplacedAndUndoPutsItBack) {
  const std::filesystem::path archive = Backup();
  const auto before = testing::SnapshotTree(fixture_.Roaming("2024"));
  // The private preferences lie under the local folder, outside the roaming tree just recorded, so
  // they need a check of their own.
  const auto before_private = ReadFileBytes(fixture_.Local("2024") / "PrivatePreferences.json");
  const CliRun empty = Run({"undo", "--version", "2024"});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(empty.err, "错误: SketchUp 2024 没有恢复历史，无法撤销。\n");

  // The history does not depend on the safety backup: with that turned off, the restore still has
  // to leave an entry behind.
  ASSERT_EQ(Run({"restore", archive.string(), "--version", "2024", "--no-safety-backup"}).exit_code, 0);
  const auto restored = testing::SnapshotTree(fixture_.Roaming("2024"));
  const Json listed = JsonOf(Run({"history", "--version", "2024", "--json"}));
  ASSERT_EQ(listed["versions"][0]["entries"].size(), 1u);
  const Json entry = listed["versions"][0]["entries"][0];
  // Only the archive's file name is recorded, although the restore was given its full path.
  EXPECT_EQ(entry["archive"], "all.qvl");
  EXPECT_EQ(entry["kind"], "restore");
  EXPECT_EQ(listed["keep"], 3);
  const std::string id = entry["id"].get<std::string>();
  // Without --version the history covers the installed versions, including 2025, which has none.
  const CliRun shown = Run({"history"});
  EXPECT_NE(shown.out.find("SketchUp 2024: 1 条恢复历史"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(id + "  "), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("恢复档案 all.qvl 之前的环境（插件、快捷键、环境）"), std::string::npos);
  EXPECT_NE(shown.out.find("SketchUp 2025: 没有恢复历史"), std::string::npos);

  // With no id given, undo picks the latest entry. The dry run names it and the two preference
  // files it would change, and the next check shows the tree still as restored.
  const Json dry = JsonOf(Run({"undo", "--version", "2024", "--dry-run", "--json"}));
  EXPECT_EQ(dry["entry"]["id"], id);
  EXPECT_EQ(dry["preference_files"].size(), 2u);
  EXPECT_EQ(testing::SnapshotTree(fixture_.Roaming("2024")), restored);

  const CliRun undo = Run({"undo", "--version", "2024", id});
  ASSERT_EQ(undo.exit_code, 0) << undo.err;
  EXPECT_EQ(undo.out, "已撤销到 " + id + " 之前的环境\n");
  EXPECT_EQ(testing::SnapshotTree(fixture_.Roaming("2024")), before);
  EXPECT_EQ(ReadFileBytes(fixture_.Local("2024") / "PrivatePreferences.json"), before_private);
  // Without an id this undoes the undo just made, so the tree is back in its restored state and
  // not one step further in the past.
  ASSERT_EQ(Run({"undo", "--version", "2024"}).exit_code, 0);
  EXPECT_EQ(testing::SnapshotTree(fixture_.Roaming("2024")), restored);

  // An undo uses up the entry it undoes and adds one of its own, so the count stays at one:
  // restore 1, undo 1, second undo 1. Deleting this entry therefore leaves 2024 with no history,
  // as the output below has to say.
  const std::string undo_entry =
      JsonOf(Run({"history", "--version", "2024", "--json"}))["versions"][0]["entries"][0]["id"];
  const CliRun deleted = Run({"history", "--version", "2024", "--delete", undo_entry});
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_NE(deleted.out.find("已删除恢复历史 " + undo_entry + "\nSketchUp 2024: 没有恢复历史"),
            std::string::npos)
      << deleted.out;
  // Ids belong to a version, so --delete without --version is a usage error (2). With the version
  // given but the entry already gone, it is an ordinary failure (1).
  EXPECT_EQ(Run({"history", "--delete", undo_entry}).exit_code, 2);
  EXPECT_EQ(Run({"history", "--version", "2024", "--delete", undo_entry}).exit_code, 1);

  const CliRun off = Run({"history", "--keep", "0"});
  EXPECT_NE(off.out.find("今后的恢复不再保留历史"), std::string::npos) << off.out;
  // The setting made by the previous command is stored, since this separate run has to obey it:
  // the restore succeeds and leaves no entry.
  ASSERT_EQ(Run({"restore", archive.string(), "--version", "2024", "--no-safety-backup"}).exit_code, 0);
  EXPECT_EQ(JsonOf(Run({"history", "--version", "2024", "--json"}))["versions"][0]["entries"].size(), 0u);
  EXPECT_EQ(Run({"history", "--keep", "x"}).exit_code, 2);
  EXPECT_EQ(Run({"undo", "--version", "2024", "a", "b"}).exit_code, 2);
}

TEST_F(CliSubcommands, DrawsAProgressBarOnlyOnATerminal) {
  const std::filesystem::path archive = Backup();
  // script(1) gives the program a pseudo-terminal and copies what it writes.
  const auto on_terminal = [&](const std::string& command) {
    // -c runs the command, -e passes on its exit status, -q drops script's own messages, and
    // /dev/null takes the log that would otherwise become a file. The cd is needed because this
    // call, unlike Run, does not start in work_.
    const ProcessOutput output =
        RealProcessRunner()
            .Run(
                {"script", "-qec", "cd '" + work_.path().string() + "' && " + command, "/dev/null"})
            .value();
    EXPECT_EQ(output.exit_code, 0) << output.standard_output;
    return output.standard_output;
  };
  const std::string verify = on_terminal(testing::CliPath() + " verify all.qvl");
  // The carriage return and ESC[K go back to the start of the line and clear it, so on this
  // terminal each drawing replaces the one before.
  EXPECT_NE(verify.find("\r\033[K校验 [####################] 100%"), std::string::npos) << verify;
  EXPECT_NE(verify.find("8/8 个文件"), std::string::npos);
  const std::string backup = on_terminal(testing::CliPath() + " backup --version 2025 again.qvl");
  EXPECT_NE(backup.find("备份 [####################] 100%"), std::string::npos) << backup;
  const std::string quiet = on_terminal(testing::CliPath() + " verify --no-progress all.qvl");
  EXPECT_EQ(quiet.find("[#"), std::string::npos) << quiet;

  // Run captures standard error instead of giving the program a terminal, so without an option no
  // bar may be drawn.
  const CliRun plain = Run({"verify", "all.qvl"});
  EXPECT_EQ(plain.err, "");
  // --progress asks for the bar even where standard error is no terminal. It is looked for in err,
  // because standard output is kept for the answer.
  const CliRun forced =
      Run({"restore", "all.qvl", "--version", "2024", "--no-safety-backup", "--progress"});
  EXPECT_EQ(forced.exit_code, 0);
  EXPECT_NE(forced.err.find("恢复 [####################] 100%"), std::string::npos) << forced.err;
}

}  // namespace
}  // namespace tidewell
