/*
 * Checks the reader, both subsets and the default template search through their public functions.
 * Files and template folders are real ones in temporary directories, while the preference
 * documents are mostly parsed from literals or built in memory. Subsets are compared as compact
 * JSON text, which pins member order and number format as well as content. Most tests loop over a
 * table of cases and name the current one with SCOPED_TRACE, so a failure shows which row it
 * belongs to.
 */
#include "archive/preference_subsets.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::ScopedTempDir;

// A literal that does not parse is recorded as a failure but does not end the test; the caller
// goes on with a null document.
Json Parse(std::string_view text) {
  auto parsed = ParseJson(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return parsed.ok() ? *parsed : Json();
}

TEST(PreferenceSubsets, ReadsSourceFilesStrictly) {
  ScopedTempDir dir;
  // The numbers in valid.json are the largest unsigned and the smallest signed 64-bit integers. In
  // bom.json and trailing_comma.json the text would be valid JSON without the mark or the comma,
  // so strictness alone rejects them.
  MakeTree(dir.path(), {{"valid.json", R"({"a": [1, 18446744073709551615, -9223372036854775808]})"},
                        {"bom.json", "\xEF\xBB\xBF{}"},
                        {"trailing_comma.json", R"({"a": 1,})"},
                        {"not_utf8.json", "{\"a\": \"\xFF\"}"},
                        {"folder.json/", ""}});
  EXPECT_EQ(ReadPreferencesStrictly(RealFileSystem(), dir / "valid.json").value(),
            Parse(R"({"a": [1, 18446744073709551615, -9223372036854775808]})"));
  // Each must be a success holding nothing, not an error. The folder and the missing file get past
  // the size check, which looks only at regular files, and come to nothing at the read.
  for (const char* name :
       {"bom.json", "trailing_comma.json", "not_utf8.json", "folder.json", "missing.json"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadPreferencesStrictly(RealFileSystem(), dir / name).value(), std::nullopt);
  }
}

TEST(PreferenceSubsets, PrivateSubsetKeepsExtensionsAndLanguageMembersOfOtherSections) {
  // In the substring case "Tool" loses "Size" but keeps four members, and "Quiet" disappears
  // because nothing in it matches. In the sections case the lower-case "recentfiles" survives, as
  // excluded names are compared exactly, while "Language", "LocaleNumber" and "Languages" are
  // dropped because their values are not objects.
  struct Case {
    const char* name;
    const char* source;
    const char* expected;
  } cases[] = {
      {"no This Computer Only", R"({"Other": {}})", R"({"This Computer Only":{}})"},
      {"not an object at the root", R"([1, 2])", R"({"This Computer Only":{}})"},
      {"This Computer Only not an object", R"({"This Computer Only": 3})",
       R"({"This Computer Only":{}})"},
      {"language keys by substring after lower-casing",
       R"({"This Computer Only": {"Tool": {"UILang": "\"zh-CN\"", "LOCALE": 1,
           "Slanguage": true, "Size": 3, "ÅLANG": 2}, "Quiet": {"Size": 1}}})",
       R"({"This Computer Only":{"Tool":{"LOCALE":1,"Slanguage":true,"UILang":"\"zh-CN\"","ÅLANG":2}}})"},
      {"Extensions whole, five sections never, members that are not sections skipped",
       R"({"This Computer Only": {
           "Extensions": {"su_sandbox": 1, "tool": 0, "language": "x"},
           "File Locations": {"Language": "a"}, "RecentFiles": {"Language": "b"},
           "MainWindow": {"Language": "c"}, "Workspace\\Trays": {"Language": "d"},
           "recentfiles": {"Language": "e"},
           "Language": "en", "LocaleNumber": 5, "Languages": [{"lang": 1}]}})",
       R"({"This Computer Only":{"Extensions":{"language":"x","su_sandbox":1,"tool":0},"recentfiles":{"Language":"e"}}})"},
      {"Extensions of any kind", R"({"This Computer Only": {"Extensions": [1, 2.5e300]}})",
       R"({"This Computer Only":{"Extensions":[1,2.5e+300]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Expected texts list members in ascending byte order, upper case before lower case and
    // "ÅLANG" last, and write 2.5e300 as 2.5e+300.
    EXPECT_EQ(CompactJsonText(PrivatePreferenceSubset(Parse(c.source))), c.expected);
  }
}

TEST(PreferenceSubsets, SharedSubsetTakesOnlyTheSelectedBlocks) {
  // "PageOptions", "PrintOptions", "Mac Only" and "timestamp" are there to be left out: each
  // expected text holds only the selected blocks and their parents.
  const Json source = Parse(R"({
    "Shared for All Computers": {"Preferences": {"AutoSave": true}, "PageOptions": {"x": 1}},
    "Windows Only": {"Settings": {"Num_Shortcuts": 1, "Shortcut_1": "Ctrl+L selectLineTool:"},
                     "PrintOptions": {}},
    "Mac Only": {}, "timestamp": 17})");
  struct Case {
    const char* name;
    // The last row binds this reference to a temporary. Brace initialization of an aggregate keeps
    // that temporary alive as long as the array; giving Case a constructor would leave the
    // reference dangling.
    const Json& source;
    bool shortcuts;
    bool environment;
    const char* expected;
  } cases[] = {
      {"both", source, true, true,
       R"({"Shared for All Computers":{"Preferences":{"AutoSave":true}},"Windows Only":{"Settings":{"Num_Shortcuts":1,"Shortcut_1":"Ctrl+L selectLineTool:"}}})"},
      {"shortcuts only", source, true, false,
       R"({"Windows Only":{"Settings":{"Num_Shortcuts":1,"Shortcut_1":"Ctrl+L selectLineTool:"}}})"},
      {"environment only", source, false, true,
       R"({"Shared for All Computers":{"Preferences":{"AutoSave":true}}})"},
      {"shortcuts selected, none in the source", Parse(R"({"Mac Only": {}})"), true, false, "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompactJsonText(SharedPreferenceSubset(c.source, c.shortcuts, c.environment)),
              c.expected);
  }
}

// Places the members at "/This Computer Only/Preferences", where the overload without a `place`
// argument looks.
Json WithPreferences(const Json& preferences) {
  return Json{{"This Computer Only", Json{{"Preferences", preferences}}}};
}

TEST(PreferenceSubsets, DefaultTemplateIsTheFinalPathComponentFoundInTheTemplatesFolder) {
  ScopedTempDir templates;
  // Deep.skp exists only below Sub, so its row shows that the search tries the bare name in the
  // templates folder itself and does not descend.
  MakeTree(templates.path(),
           {{"A.skp", "a"}, {"Sub/", ""}, {"Sub/Deep.skp", "d"}, {"建筑设计 - 毫米.skp", "c"}});
  struct Case {
    const char* name;
    // A std::string, since the NUL row needs all 7 bytes of "A.skp", NUL and "x"; a plain literal
    // would end at the NUL and become the findable "A.skp".
    std::string value;
    std::optional<std::string> expected;
  } cases[] = {
      {"Windows path", "C:\\Users\\me\\Templates\\A.skp", "A.skp"},
      {"forward slashes", "D:/elsewhere/A.skp", "A.skp"},
      {"trailing separator ignored", "C:\\Templates\\A.skp\\", "A.skp"},
      {"bare name", "A.skp", "A.skp"},
      {"Chinese name", "C:\\Users\\张 三\\Templates\\建筑设计 - 毫米.skp", "建筑设计 - 毫米.skp"},
      {"drive-relative", "C:A.skp", "A.skp"},
      {"UNC path", "\\\\server\\share\\A.skp", "A.skp"},
      {"UNC share is no file name", "\\\\server\\A.skp", std::nullopt},
      {"drive only", "C:\\", std::nullopt},
      {"parent component", "C:\\Templates\\A.skp\\..", std::nullopt},
      {"empty", "", std::nullopt},
      {"a folder, not a file", "C:\\Templates\\Sub", std::nullopt},
      {"only in a sub-folder", "C:\\Templates\\Sub\\Deep.skp", std::nullopt},
      {"not in the templates folder", "C:\\Elsewhere\\Missing.skp", std::nullopt},
      {"NUL inside", std::string("A.skp\0x", 7), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder part of each value is ignored: "D:/elsewhere/A.skp" is found because A.skp lies
    // in the temporary folder.
    EXPECT_EQ(FindDefaultTemplateName(RealFileSystem(),
                                      WithPreferences({{"DefaultTemplate26", c.value}}),
                                      templates.path()),
              c.expected);
  }
}

TEST(PreferenceSubsets, DefaultTemplateFromTheLastQualifyingMemberInKeyOrder) {
  ScopedTempDir templates;
  MakeTree(templates.path(), {{"A.skp", ""}, {"B.skp", ""}, {"C.skp", ""}});
  // C.skp exists and "defaultTemplate" sorts after every other key here, so a prefix test that
  // ignored case would answer "C.skp".
  const Json preferences = WithPreferences({
      {"DefaultTemplate25", "C:\\T\\A.skp"},
      {"DefaultTemplate26", "C:\\T\\B.skp"},
      {"DefaultTemplate27", "C:\\T\\Missing.skp"},  // later, but not found
      {"DefaultTemplateZ", 5},                      // not a string
      {"defaultTemplate", "C:\\T\\C.skp"},          // the prefix test is case-sensitive
  });
  // Key 25 finds A.skp, key 26 replaces it with B.skp, and key 27 names no existing file and so
  // leaves B.skp standing.
  EXPECT_EQ(FindDefaultTemplateName(RealFileSystem(), preferences, templates.path()), "B.skp");
  // An array has no named members to search, so it gives no name and no failure.
  EXPECT_EQ(FindDefaultTemplateName(RealFileSystem(),
                                    Parse(R"({"This Computer Only": {"Preferences": [1]}})"),
                                    templates.path()),
            std::nullopt);
}

}  // namespace
}  // namespace tidewell
