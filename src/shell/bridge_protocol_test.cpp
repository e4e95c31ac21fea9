/*
 * Pins down the exact texts that pass between the page and the window: parsing of plain and
 * numbered messages, the replies and progress script built for the page, and the checks on window
 * sizes, dialog options and text members. The tests share no state; they hand literal text or
 * parsed JSON to one function and compare the outcome. Refusals are compared by their full error
 * text, and built texts character by character, so a change of wording or member order fails here.
 */
#include "shell/bridge_protocol.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Unwraps the result without a check, so it is meant for literals that are valid JSON. Malformed
// text goes straight to the parser under test instead.
Json Parse(const char* text) { return ParseJson(text).value(); }

TEST(BridgeProtocol, ReadsMessagesAndRefusesMalformedOnes) {
  auto invoke = ParseBridgeMessage(R"({"name":"invoke","payload":{"command":"x","args":{}}})");
  ASSERT_TRUE(invoke.ok());
  EXPECT_EQ(invoke->name, "invoke");
  EXPECT_EQ(invoke->payload, Parse(R"({"command":"x","args":{}})"));

  auto bare = ParseBridgeMessage(R"({"name":"window.show"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->payload, Json::object());

  // Covers text that is no JSON, a root that is no object, a missing or non-text name, a payload
  // of the wrong type and a leading UTF-8 byte order mark. A payload may be left out, but an array
  // is not taken for an empty one.
  for (const char* bad : {"", "not json", "[]", R"({"payload":{}})", R"({"name":1})",
                          R"({"name":"invoke","payload":[1]})", "\xEF\xBB\xBF{\"name\":\"x\"}"}) {
    SCOPED_TRACE(bad);
    const auto message = ParseBridgeMessage(bad);
    ASSERT_FALSE(message.ok());
    EXPECT_EQ(message.message(), "无效的桥接消息");
  }
}

TEST(BridgeProtocol, NumberedMessagesCarryTheirNumberToTheReply) {
  auto numbered = ParseNumberedMessage(R"({"id":7,"message":"{\"name\":\"window.show\"}"})");
  ASSERT_TRUE(numbered.ok());
  EXPECT_EQ(numbered->id, 7u);
  // One level of quoting has come off: the inner message is again JSON text that
  // ParseBridgeMessage can read.
  EXPECT_EQ(numbered->text, R"({"name":"window.show"})");
  // The reply travels as a string inside the outer object, not as a nested object, hence the
  // escaped quotes.
  EXPECT_EQ(NumberedReply(7, SuccessReply("一")),
            R"({"id":7,"reply":"{\"ok\":true,\"value\":\"一\"}"})");

  // Refuses ids that are missing, negative, fractional or text; the last entry has a good id but
  // an object where the message text belongs.
  for (const char* bad : {"", "[]", R"({"message":"{}"})", R"({"id":-1,"message":"{}"})",
                          R"({"id":1.5,"message":"{}"})", R"({"id":"1","message":"{}"})",
                          R"({"id":1,"message":{}})"}) {
    SCOPED_TRACE(bad);
    const auto message = ParseNumberedMessage(bad);
    ASSERT_FALSE(message.ok());
    EXPECT_EQ(message.message(), "无效的桥接消息");
  }
}

TEST(BridgeProtocol, ProgressEventsNameTheCommandAndCarryTheCounts) {
  // 1u << 20 is the 1048576 expected as bytesTotal. Members come out sorted by key, which puts
  // bytesDone ahead of command.
  EXPECT_EQ(ProgressEventScript("create_backup", {3, 10, 4096, 1u << 20}),
            "window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: "
            "{\"bytesDone\":4096,\"bytesTotal\":1048576,\"command\":\"create_backup\","
            "\"entriesDone\":3,\"entriesTotal\":10}}))");
}

TEST(BridgeProtocol, RepliesCarryTheValueOrTheErrorText) {
  EXPECT_EQ(SuccessReply(Parse(R"({"b":1,"a":[true,null]})")),
            R"({"ok":true,"value":{"a":[true,null],"b":1}})");
  EXPECT_EQ(SuccessReply(nullptr), R"({"ok":true,"value":null})");
  EXPECT_EQ(FailureReply("备份失败: \"x\"\n"), R"({"error":"备份失败: \"x\"\n","ok":false})");
}

TEST(BridgeProtocol, AcceptsOnlyWholePositiveWindowSizes) {
  auto size = ParseWindowSize(Parse(R"({"width":720,"height":580})"));
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->width, 720);
  EXPECT_EQ(size->height, 580);
  // 720.0 is written as a fraction but is whole, so it passes; height 1 is the smallest size
  // allowed.
  EXPECT_TRUE(ParseWindowSize(Parse(R"({"width":720.0,"height":1})")).ok());

  // 1e9 is whole and positive and fails only for exceeding the 16384 limit.
  for (const char* bad :
       {R"({"width":720})", R"({"width":"720","height":580})", R"({"width":0,"height":580})",
        R"({"width":-720,"height":580})", R"({"width":720.5,"height":580})",
        R"({"width":1e9,"height":580})", R"({"width":720,"height":null})"}) {
    SCOPED_TRACE(bad);
    const auto result = ParseWindowSize(Parse(bad));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), "窗口尺寸无效");
  }
}

TEST(BridgeProtocol, ReadsFileDialogOptions) {
  auto options = ParseFileDialogOptions(Parse(R"({
      "title": "选择环境备份存档", "multiple": true,
      "defaultPath": "MyBackup_SU2024_260114.qvl",
      "filters": [{"name": "Quorvel Backup", "extensions": ["qvl"]}], "unknown": 1})"));
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(options->title, "选择环境备份存档");
  EXPECT_TRUE(options->multiple);
  EXPECT_EQ(options->default_path, "MyBackup_SU2024_260114.qvl");
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].name, "Quorvel Backup");
  EXPECT_EQ(options->filters[0].extensions, std::vector<std::string>{"qvl"});

  // A null title counts as absent and leaves the default, while a title of another type, as in the
  // cases below, is an error.
  auto empty = ParseFileDialogOptions(Parse(R"({"title":null})"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->title, "");
  EXPECT_FALSE(empty->multiple);
  EXPECT_TRUE(empty->filters.empty());

  // The error names the innermost member at fault: a filter that is a bare string is blamed on
  // filters, a bad list inside a filter on extensions.
  struct Case {
    const char* payload;
    const char* error;
  } cases[] = {
      {R"({"title":3})", "对话框参数 title 类型错误"},
      {R"({"multiple":"yes"})", "对话框参数 multiple 类型错误"},
      {R"({"filters":{"name":"x"}})", "对话框参数 filters 类型错误"},
      {R"({"filters":["qvl"]})", "对话框参数 filters 类型错误"},
      {R"({"filters":[{"name":"x","extensions":"qvl"}]})", "对话框参数 extensions 类型错误"},
      {R"({"filters":[{"name":"x","extensions":[1]}]})", "对话框参数 extensions 类型错误"},
      {R"({"defaultPath":"a.qvl\u0000.sh"})", "对话框参数 defaultPath 无效: 路径中含有 NUL 字符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto result = ParseFileDialogOptions(Parse(c.payload));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), c.error);
  }
}

TEST(BridgeProtocol, ReadsTextMembers) {
  EXPECT_EQ(PayloadText(Parse(R"({"url":"https://x.example/"})"), "url").value(),
            "https://x.example/");
  // A member of the wrong type gets the same answer as one that is absent.
  const auto missing = PayloadText(Parse(R"({"url":1})"), "url");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "缺少参数 url");
  // The raw string holds the six characters of the JSON escape; parsing turns them into a real NUL
  // byte in the middle of the path.
  const auto cut_short = PayloadText(Parse(R"({"path":"/home/u/a.qvl\u0000/etc"})"), "path");
  ASSERT_FALSE(cut_short.ok());
  EXPECT_EQ(cut_short.message(), "参数 path 无效: 路径中含有 NUL 字符");
}

}  // namespace
}  // namespace tidewell
