/*
 * Checks how preference blocks are merged into a document, how a document is loaded from disk, and
 * when it becomes a rewrite. The merge tests work on documents built in memory and compare the
 * compact JSON text afterwards, so they touch no disk. The load and rewrite tests put small files
 * in a temporary folder, because byte-order marks, invalid UTF-8 and read errors only show in real
 * bytes. The `changed` flag links the two halves: merges set it, and PreferenceRewrite looks at it
 * to decide whether there is anything to write.
 */
#include "restore/preference_merge.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/system_error.h"
#include "support/faulty_file_system.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ScopedTempDir;

// Unlike the subset texts, `json` is parsed strictly, so a trailing comma here throws instead of
// being tolerated. `changed` stays false and `original` stays empty, as if no file had existed.
PreferenceDocument Document(const std::string& json) {
  PreferenceDocument document;
  document.content = Json::parse(json);
  return document;
}

TEST(PreferenceMerge, MergesBlocksAndMarksOnlyRealChanges) {
  using Merge = std::function<void(PreferenceDocument&)>;
  // The text is captured by value because the merge takes a view of it and runs later, when the
  // lambda's parameter is long gone.
  const auto extensions = [](std::string subset) -> Merge {
    return [subset](PreferenceDocument& d) { MergeExtensionSettings(d, subset); };
  };
  const auto shortcuts = [](std::string subset) -> Merge {
    return [subset](PreferenceDocument& d) { MergeKeyboardShortcuts(d, subset); };
  };
  const auto application = [](std::string subset) -> Merge {
    return [subset](PreferenceDocument& d) { MergeSharedApplicationPreferences(d, subset); };
  };
  struct Case {
    std::string name;
    std::string document;
    Merge merge;
    std::string result;
    // Checked apart from the content, since the two can disagree: an empty "This Computer Only"
    // block leaves the text as it was but still marks the document.
    bool changed;
  };
  // Holds the blocks of both shared merges, so a merge that took more than its own block would
  // show up in the result.
  const std::string both_blocks =
      R"({"Shared for All Computers":{"Preferences":{"AutoSave":false}},)"
      R"("Windows Only":{"Settings":{"Num_Shortcuts":1}}})";
  // Results are compared as text, so expected members must stand in sorted order: "PrintOptions"
  // comes before "Settings" although the input has them the other way round. In the hostile
  // subset, "Sec" arrives with "Language" and "Units" but only "Language" gets through,
  // "MainWindow" and "Flag" vanish, and the document's own "File Locations" keeps "/t".
  const Case cases[] = {
      {"extensions into an empty document", "{}",
       extensions(R"({"This Computer Only":{"Extensions":{"a":1}}})"),
       R"({"This Computer Only":{"Extensions":{"a":1}}})", true},
      {"extensions replaced whole, other sections kept",
       R"({"This Computer Only":{"Extensions":{"old":1},"Other":{"x":1}}})",
       extensions(R"({"This Computer Only":{"Extensions":{"new":2}}})"),
       R"({"This Computer Only":{"Extensions":{"new":2},"Other":{"x":1}}})", true},
      {"language member written into its section",
       R"({"This Computer Only":{"Sec":{"Language":"en","Units":2}}})",
       extensions(R"({"This Computer Only":{"Sec":{"Language":"zh-CN"}}})"),
       R"({"This Computer Only":{"Sec":{"Language":"zh-CN","Units":2}}})", true},
      {"missing section added", R"({"This Computer Only":{}})",
       extensions(R"({"This Computer Only":{"Sec":{"Locale":"zh"},}})"),
       R"({"This Computer Only":{"Sec":{"Locale":"zh"}}})", true},
      {"empty block still rewrites", R"({"This Computer Only":{"a":1}})",
       extensions(R"({"This Computer Only":{}})"), R"({"This Computer Only":{"a":1}})", true},
      {"block that is not an object replaced", R"({"This Computer Only":"odd"})",
       extensions(R"({"This Computer Only":{"Extensions":{}}})"),
       R"({"This Computer Only":{"Extensions":{}}})", true},
      {"only what a backup can hold is taken from a hostile subset",
       R"({"This Computer Only":{"File Locations":{"Templates":"/t"}}})",
       extensions(R"({"This Computer Only":{"File Locations":{"Templates":"/home/u/Documents"},)"
                  R"("Preferences":{"DefaultTemplate24":"/x.skp","Language":"fr"},)"
                  R"("Sec":{"Language":"zh","Units":9},"MainWindow":{"lang":"x"},"Flag":1}})"),
       R"({"This Computer Only":{"File Locations":{"Templates":"/t"},)"
       R"("Preferences":{"Language":"fr"},"Sec":{"Language":"zh"}}})",
       true},
      {"no subset", R"({"a":1})", extensions(""), R"({"a":1})", false},
      {"subset not JSON", R"({"a":1})", extensions("{oops"), R"({"a":1})", false},
      {"subset without the block", R"({"a":1})", extensions("[1]"), R"({"a":1})", false},
      {"shortcuts from an empty subset", R"({"a":1})", shortcuts("{}"), R"({"a":1})", false},
      {"shortcuts only replace Settings",
       R"({"Shared for All Computers":{"Preferences":{"AutoSave":true}},)"
       R"("Windows Only":{"Settings":{"Shortcut_1":"x"},"PrintOptions":{"p":1}}})",
       shortcuts(both_blocks),
       R"({"Shared for All Computers":{"Preferences":{"AutoSave":true}},)"
       R"("Windows Only":{"PrintOptions":{"p":1},"Settings":{"Num_Shortcuts":1}}})",
       true},
      {"application preferences only replace Preferences",
       R"({"Shared for All Computers":{"PageOptions":{"o":1}},"timestamp":5})",
       application(both_blocks),
       R"({"Shared for All Computers":{"PageOptions":{"o":1},"Preferences":{"AutoSave":false}},)"
       R"("timestamp":5})",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreferenceDocument document = Document(c.document);
    c.merge(document);
    EXPECT_EQ(CompactJsonText(document.content), c.result);
    EXPECT_EQ(document.changed, c.changed);
  }
}

TEST(PreferenceMerge, DefaultTemplateKeyTakesTheLastTwoCharacters) {
  // The Chinese version is 12 bytes long, three for each character. Two steps back go from 12 to 9
  // to 6, skipping continuation bytes, and leave the last two characters whole. For "7" the walk
  // stops at the start of the text.
  const std::pair<std::string, std::string> cases[] = {
      {"2024", "DefaultTemplate24"}, {"2023 Copy", "DefaultTemplatepy"},  {"7", "DefaultTemplate7"},
      {"", "DefaultTemplate"},       {"版本二四", "DefaultTemplate二四"},
  };
  for (const auto& [version, key] : cases) EXPECT_EQ(DefaultTemplateKey(version), key);
}

TEST(PreferenceMerge, DefaultTemplatePointsIntoTheTemplatesFolder) {
  // The key comes from the version, so "2024" adds DefaultTemplate24 beside the entry for 23
  // instead of replacing it.
  PreferenceDocument document =
      Document(R"({"This Computer Only":{"Preferences":{"DefaultTemplate23":"old","GPU":1}}})");
  MergeDefaultTemplate(document, "Plan.skp", "/home/u/SketchUp 2024/SketchUp/Templates", "2024");
  EXPECT_EQ(
      CompactJsonText(document.content),
      R"({"This Computer Only":{"Preferences":{"DefaultTemplate23":"old",)"
      R"("DefaultTemplate24":"/home/u/SketchUp 2024/SketchUp/Templates/Plan.skp","GPU":1}}})");
  EXPECT_TRUE(document.changed);

  // Starts from an empty document, so both enclosing objects have to be created. The folder
  // already ends in a backslash and gets no further separator; the name's own leading slash then
  // gives "MyTemplates//etc/x.skp", still below the folder.
  PreferenceDocument windows_style;
  MergeDefaultTemplate(windows_style, "/etc/x.skp", "D:\\Work\\MyTemplates\\", "2023 Copy");
  EXPECT_EQ(
      CompactJsonText(windows_style.content),
      R"({"This Computer Only":{"Preferences":{"DefaultTemplatepy":"D:/Work/MyTemplates//etc/x.skp"}}})");
}

TEST(PreferenceMerge, LoadsLenientlyAndReportsFailures) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(), {{"bom.json", "\xEF\xBB\xBF{\"a\":[1,2,],}"},
                                 {"array.json", "[1,2]"},
                                 {"latin1.json", "{\"caf\xe9\":1}"},
                                 {"broken.json", "{\"a\":"},
                                 {"folder.json/", ""},
                                 {"locked.json", "{}"}});
  testing::FaultyFileSystem faulty;
  // The file itself holds valid JSON, so the error expected for it can only come from this
  // injected failure.
  faulty.FailOn(testing::FileOperation::kRead, "locked.json");
  const PreferenceLoadMessages messages{"读取 Private 失败: ", "解析 Private 失败: "};
  struct Case {
    std::string file;
    std::string answer;  // the content, or the message
  };
  // A missing file and an array both load as an empty object. The lone \xe9 byte is caught before
  // parsing, hence the "cannot read" prefix and not the "cannot parse" one.
  const Case cases[] = {
      {"bom.json", R"({"a":[1,2]})"},
      {"array.json", "{}"},
      {"missing.json", "{}"},
      {"latin1.json", "读取 Private 失败: 文件内容不是有效的 UTF-8 文本"},
      {"folder.json", "读取 Private 失败: " + SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
      {"locked.json", "读取 Private 失败: Input/output error (os error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto document = LoadPreferenceDocument(faulty, dir / c.file, messages);
    EXPECT_EQ(document.ok() ? CompactJsonText(document->content) : document.message(), c.answer);
  }
  // Only the beginning is compared, because the rest is the parser's own detail.
  EXPECT_TRUE(LoadPreferenceDocument(faulty, dir / "broken.json", messages)
                  .message()
                  .starts_with("解析 Private 失败: parse error"));
  // The content is {} in both cases; `original` is what tells an absent file from one whose value
  // was dropped.
  EXPECT_EQ(LoadPreferenceDocument(faulty, dir / "missing.json", messages)->original, std::nullopt);
  EXPECT_EQ(LoadPreferenceDocument(faulty, dir / "array.json", messages)->original, "[1,2]");
}

TEST(PreferenceMerge, RewritesOnlyChangedDocumentsInCanonicalForm) {
  ScopedTempDir dir;
  // Besides the byte-order mark and trailing commas, a string contains ", ]", which the lenient
  // reading must not mistake for a trailing comma.
  const std::string original = "\xEF\xBB\xBF{\"b\":1, \"a\":{\"x\":\"k, ]\",},}";
  testing::MakeTree(dir.path(), {{"kept.json", original}, {"saved.json", original}});

  const PreferenceLoadMessages messages{"R: ", "P: "};
  auto kept = LoadPreferenceDocument(RealFileSystem(), dir / "kept.json", messages);
  auto saved = LoadPreferenceDocument(RealFileSystem(), dir / "saved.json", messages);
  ASSERT_TRUE(kept.ok() && saved.ok());
  // Set by hand without touching the content: the flag alone brings about a rewrite, with no
  // comparison of old and new text.
  saved->changed = true;

  EXPECT_EQ(PreferenceRewrite(*kept, "W: "), std::nullopt);
  const auto rewrite = PreferenceRewrite(*saved, "W: ");
  ASSERT_TRUE(rewrite.has_value());
  EXPECT_EQ(rewrite->file, dir / "saved.json");
  EXPECT_EQ(rewrite->content, "{\n  \"a\": {\n    \"x\": \"k, ]\"\n  },\n  \"b\": 1\n}");
  // The previous text is the file's exact bytes, byte-order mark included, not a reformatted copy.
  EXPECT_EQ(rewrite->previous, original);
  EXPECT_EQ(rewrite->failure, "W: ");
}

}  // namespace
}  // namespace tidewell
