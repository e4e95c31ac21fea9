/*
 * Checks the path from a command's name and JSON arguments to its CommandAnswer. Real commands are
 * driven by name through Dispatch, while probe commands built inside a test go to RunCommand, so
 * that one argument type or a throwing handler can be tried alone. An answer carries either a
 * result or an error text in the same value field, with ok telling which. The expected error texts
 * are compared whole, so a change of wording in the command table has to be made here too.
 */
#include "shell/command_table.h"

#include <gtest/gtest.h>

#include <set>

#include "support/sketchup_fixture.h"

namespace tidewell {
namespace {

// Takes value() without asking ok() first, so the text must be well-formed JSON; the tests only
// pass literals.
Json Args(const char* text) { return ParseJson(text).value(); }

TEST(CommandTable, NamesAreUniqueAndThreadsAsDocumented) {
  std::set<std::string_view> names;
  for (const Command& command : AllCommands()) {
    // insert() reports false in second when the name is already in the set, so a repeated name
    // fails at its second command.
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
  }
  // The full list of commands that may leave the window thread. A command that changes its thread
  // has to be entered or removed here as well.
  const std::set<std::string_view> background = {"create_backup", "execute_restore",
                                                 "bind_qvl_extension", "check_update",
                                                 "execute_update", "recover_interrupted_restores",
                                                 "read_archive_extensions", "list_restore_history",
                                                 "undo_restore", "delete_restore_history_entry"};
  for (const Command& command : AllCommands()) {
    SCOPED_TRACE(command.name);
    // Compares two truth values, so it fails both for a background command that is not listed and
    // for a listed one that runs on the window thread.
    EXPECT_EQ(command.thread == CommandThread::kBackground, background.contains(command.name));
  }
}

TEST(CommandTable, RefusesBadArgumentsNamingKeyAndCommand) {
  // Arguments are checked one after the other and the first fault is answered. The third case
  // shows it: backupPlugins is the number 1 and backupEnv is missing, yet the answer speaks of
  // backupPlugins alone.
  struct Case {
    const char* args;
    const char* error;
  } cases[] = {
      {R"({"suVersion":"2024","backupPlugins":true,"backupShortcuts":true})",
       "命令 calculate_env_size 缺少参数 backupEnv"},
      {R"({"suVersion":2024,"backupPlugins":true,"backupShortcuts":true,"backupEnv":true})",
       "命令 calculate_env_size 的参数 suVersion 类型错误: 应为字符串"},
      {R"({"suVersion":"2024","backupPlugins":1,"backupShortcuts":true})",
       "命令 calculate_env_size 的参数 backupPlugins 类型错误: 应为布尔值"},
      {"[]", "命令 calculate_env_size 的参数必须是 JSON 对象"},
  };
  CommandContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CommandAnswer answer = Dispatch("calculate_env_size", Args(c.args), context);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.error);
  }
}

// A NUL byte would cut a path short where it meets the system: the command
// would work on another file than the one named.
TEST(CommandTable, RefusesPathArgumentsHoldingANulByte) {
  struct Case {
    const char* command;
    const char* args;
    const char* error;
  } cases[] = {
      {"read_backup_info", R"({"filePath":"/tmp/a.qvl\u0000.txt"})",
       "命令 read_backup_info 的参数 filePath 类型错误: 路径中含有 NUL 字符"},
      {"execute_restore",
       R"({"filePath":"\u0000","suVersion":"2024","restorePlugins":true,"restoreShortcuts":true,"restoreEnv":true})",
       "命令 execute_restore 的参数 filePath 类型错误: 路径中含有 NUL 字符"},
      {"show_in_folder", R"({"path":"/tmp/x\u0000y"})",
       "命令 show_in_folder 的参数 path 类型错误: 路径中含有 NUL 字符"},
      {"create_backup",
       R"({"suVersion":"2024","backupPlugins":true,"backupShortcuts":true,"backupEnv":true,"desc":"","outputPath":"/tmp/b.qvl\u0000","creatorVersion":"0.5.7","useCompression":false,"pluginsCount":0,"shortcutsCount":0,"envCount":0})",
       "命令 create_backup 的参数 outputPath 类型错误: 路径中含有 NUL 字符"},
  };
  CommandContext context;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const CommandAnswer answer = Dispatch(c.command, Args(c.args), context);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, c.error);
  }
}

TEST(CommandTable, DecodesCountsAsWholeNonNegativeNumbers) {
  // The handler hands the decoded count straight back, so whether the answer is ok depends on the
  // decoding alone.
  const Command probe{"probe", {{"n", ArgumentType::kCount}}, CommandThread::kWindow,
                      [](const CommandArguments& args, CommandContext&) -> Result<Json> {
                        return Json(args.Count("n"));
                      }};
  CommandContext context;
  // The edges of a count: 18446744073709551615 is the largest 64-bit unsigned value and passes,
  // 1e30 is whole but does not fit. 3.0 passes because its value is whole, however it is written;
  // 2.5 does not. A number inside a string is not converted.
  struct Case {
    const char* args;
    bool ok;
  } cases[] = {{R"({"n":0})", true},       {R"({"n":18446744073709551615})", true},
               {R"({"n":3.0})", true},     {R"({"n":2.5})", false},
               {R"({"n":-1})", false},     {R"({"n":"1"})", false},
               {R"({"n":1e30})", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(RunCommand(probe, Args(c.args), context).ok, c.ok);
  }
}

TEST(CommandTable, OptionalArgumentsMayBeMissingButNotIllTyped) {
  // The third field of the argument, true, makes it optional. The handler asks Has() before
  // String(), and answers null when the key is absent.
  const Command probe{"probe",
                      {{"s", ArgumentType::kString, true}},
                      CommandThread::kWindow,
                      [](const CommandArguments& args, CommandContext&) -> Result<Json> {
                        return args.Has("s") ? Json(args.String("s")) : Json(nullptr);
                      }};
  CommandContext context;
  EXPECT_EQ(RunCommand(probe, Args("{}"), context).value, nullptr);
  EXPECT_EQ(RunCommand(probe, Args(R"({"s":"x"})"), context).value, "x");
  // Optional covers only a missing key: a number given for s is refused with the same text as for
  // a required argument.
  const CommandAnswer ill_typed = RunCommand(probe, Args(R"({"s":1})"), context);
  EXPECT_FALSE(ill_typed.ok);
  EXPECT_EQ(ill_typed.value, "命令 probe 的参数 s 类型错误: 应为字符串");
}

TEST(CommandTable, AnswersUnknownNamesAndAppCommands) {
  CommandContext context;
  // One argument holds a space, which must come back within a single array element.
  context.command_line = {"/opt/tidewell", "--restore", "/d/a b.qvl", "2024"};

  const CommandAnswer unknown = Dispatch("get_version", Json::object(), context);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "未知命令: get_version");

  EXPECT_EQ(Dispatch("get_app_version", Json::object(), context).value, "0.5.7");
  EXPECT_EQ(Dispatch("get_cli_args", Json::object(), context).value,
            Json(context.command_line));
}

// An exception from a handler does not leave RunCommand: its what() text becomes an error answer
// behind a fixed prefix.
TEST(CommandTable, TurnsExceptionsIntoAnswers) {
  const Command throws{"throws", {}, CommandThread::kWindow,
                       [](const CommandArguments&, CommandContext&) -> Result<Json> {
                         throw std::runtime_error("boom");
                       }};
  CommandContext context;
  const CommandAnswer answer = RunCommand(throws, Json::object(), context);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "内部错误: boom");
}

TEST(CommandTable, EnvironmentCommandsReadTheProcessEnvironment) {
  testing::SketchUpFixture fixture;
  fixture.AddVersion("2024");
  // Kept in a named variable so that it lives until the test ends; both commands below must find
  // the fixture's folders.
  const auto scope = fixture.UseAsEnvironment();
  CommandContext context;
  EXPECT_EQ(Dispatch("detect_su_versions", Json::object(), context).value, Json({"2024"}));
  const CommandAnswer statistics = Dispatch(
      "calculate_env_size",
      Args(R"({"suVersion":"2024","backupPlugins":true,"backupShortcuts":true,"backupEnv":true})"),
      context);
  EXPECT_TRUE(statistics.ok);
  // The version was added without plugin files, so a count of zero shows that the fixture was
  // read.
  EXPECT_EQ(statistics.value["plugins_count"], 0);
}

}  // namespace
}  // namespace tidewell
