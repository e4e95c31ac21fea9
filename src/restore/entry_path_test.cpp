/*
 * Runs the entry path rule over tables of names at three depths: the path a name is parsed into,
 * the sentence shown to the user when a name is changed or refused, and the collisions between
 * entries of one archive. The first two work on text alone. The third writes each row's names into
 * a real zip and opens it again, so the names reach the check as the reader decodes them, GBK
 * included. Messages are compared in full, so a change of wording must be made in the rows too.
 */
#include "restore/entry_path.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "support/restore_zip_builder.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using namespace std::string_literals;

TEST(EntryPath, HostileNamesStayInsideTheFolder) {
  struct Case {
    // A std::string, because one row holds a NUL: without its s suffix the literal would end there
    // and read as the usable name "a".
    std::string name;
    std::optional<std::string> text;  // nothing: the entry is skipped
    // Not compared for skipped rows, which leave the loop before it is looked at.
    bool directory = false;
  };
  // ".." with nothing left to remove is dropped: "a/../../b" keeps a, removes it, ignores the
  // second ".." and ends as b. After two leading separators whole pieces are skipped: four for ?,
  // UNC, server, share, otherwise two, so "//?/x" keeps nothing and COM1 in a device prefix never
  // meets the reserved name check. Only an exact ".." climbs: ".. " is trimmed to nothing, so
  // "Plugins/.. /x" stays under Plugins.
  const Case cases[] = {
      {"../x", "x"},
      {"..\\x", "x"},
      {"a/../../b", "b"},
      {"Plugins/../../x.rb", "x.rb"},
      {"Plugins/a/../b.rb", "Plugins/b.rb"},
      {"/etc/passwd", "etc/passwd"},
      {"C:\\x", "x"},
      {"C:x", "x"},
      {"c:/Windows/x", "Windows/x"},
      {"\\\\server\\share\\x", "x"},
      {"//server/share/x", "x"},
      {"\\\\?\\C:\\x", "x"},
      {"\\\\?\\UNC\\server\\share\\x", "x"},
      {"\\\\.\\COM1\\x", "x"},
      {"//?/x", std::nullopt},
      {"\\\\server", std::nullopt},
      {"a\0b.rb"s, std::nullopt},
      {"Plugins/\xff\xfe.rb", "Plugins/\xEF\xBF\xBD\xEF\xBF\xBD.rb"},
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"./a/./b", "a/b"},
      {"a//b\\\\c", "a/b/c"},
      {"Plugins/", "Plugins", true},
      {"Plugins/a/", "Plugins/a", true},
      {"Plugins\\a\\", "Plugins/a", true},
      {"a/b:c", std::nullopt},
      {"Plugins/c:evil.rb", std::nullopt},
      {"Plugins/a.rb:stream", std::nullopt},
      {"Plugins/a.rb::$DATA", std::nullopt},
      {"Plugins/CON", std::nullopt},
      {"Plugins/nul.txt", std::nullopt},
      {"Plugins/Com1.rb", std::nullopt},
      {"Plugins/lpt9", std::nullopt},
      {"Plugins/aux .rb", std::nullopt},
      {"Plugins/con/a.rb", std::nullopt},
      {"Plugins/COM10.rb", "Plugins/COM10.rb"},
      {"Plugins/console.rb", "Plugins/console.rb"},
      {"Plugins/a.", "Plugins/a"},
      {"Plugins/a. . /b.rb ", "Plugins/a/b.rb"},
      {"Plugins/.../x", "Plugins/x"},
      {"Plugins/.. /x", "Plugins/x"},
      {"Plugins/模板. ", "Plugins/模板"},
  };
  // Used only for path arithmetic; nothing is created there.
  const std::filesystem::path root = "/target/root";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = ParseEntryPath(c.name);
    // Fatal, since the lines below dereference both optionals; a mismatch also ends the test
    // before the remaining rows.
    ASSERT_EQ(path.has_value(), c.text.has_value());
    if (!path) continue;
    EXPECT_EQ(path->Text(), *c.text);
    EXPECT_EQ(path->is_directory, c.directory);
    // Normalizing resolves any ".." still in the joined path, so a name that climbed out would
    // give a relative path other than the expected text.
    const std::filesystem::path placed = path->Below(root).lexically_normal();
    EXPECT_EQ(GenericPathToUtf8(placed.lexically_relative(root)), *c.text);
  }
}

// What verify and the restore's answer say about a name the rule changes.
TEST(EntryPath, EveryChangedNameIsExplainedWithWhatHappensToIt) {
  const struct {
    std::string name;
    std::string problem;  // "" when the name is kept
  } cases[] = {
      {"Plugins/a.rb", ""},
      {"Plugins\\sub\\", ""},
      {"Plugins/aux.rb", "名称中的 aux.rb 是 Windows 的保留设备名，SketchUp 无法读取这样的文件，恢复时不会写入"},
      {"Plugins/COM1/x.rb", "名称中的 COM1 是 Windows 的保留设备名，SketchUp 无法读取这样的文件，恢复时不会写入"},
      {"Plugins/a:b.rb", "名称中的 a:b.rb 含冒号，Windows 中不能作为文件名，恢复时不会写入"},
      {"Plugins/a\0b"s, "名称无法作为路径使用（空名称、只有分隔符或含 NUL），恢复时不会写入"},
      {"Plugins/notes.", "名称末尾的点或空格在 Windows 中会被去掉，恢复时写为 Plugins/notes"},
      {"Plugins/x /a.rb", "名称末尾的点或空格在 Windows 中会被去掉，恢复时写为 Plugins/x/a.rb"},
      {"C:/Plugins/a.rb", "名称含 \"..\"、盘符、根路径或空的部分，恢复时只会写到 Plugins/a.rb"},
      {"x/../Plugins/a.rb", "名称含 \"..\"、盘符、根路径或空的部分，恢复时只会写到 Plugins/a.rb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An absent problem and an empty sentence look the same here.
    EXPECT_EQ(EntryNameProblem(c.name).value_or(""), c.problem);
  }
}

// Entries that would overwrite one another stop a restore before it starts;
// the message names both.
TEST(EntryPath, EntriesMustLandOnDistinctPaths) {
  struct Case {
    // Also steers the expectations: a name containing "case" marks a row whose entries collide
    // only when case is folded, so the word must stay out of other rows' names.
    const char* name;
    // Order matters: the message names the earlier entry first, and for a folder that is the entry
    // that first brought it in, a.rb rather than b.rb in the x/y row.
    std::vector<std::string> entries;
    std::string error;  // "" when they land apart
  } cases[] = {
      {"distinct files and folders",
       {"Plugins/", "Plugins/a.rb", "Plugins/b/", "Plugins/b/a.rb", "Plugins/b/", "Styles/a.rb"},
       ""},
      {"distinct GBK names", {"Plugins/\xB2\xE5\xBC\xFE.rb", "Plugins/\xD6\xD0\xCE\xC4.rb"}, ""},
      {"entries the rule skips are not looked at", {"Plugins/a\0b"s, "Plugins/a\0b"s, "..", ".."}, ""},
      {"entries outside the restored trees are never written", {"x/../a.rb", "a.rb"}, ""},
      {"each restored tree is checked", {"Templates/t.skp", "Templates\\t.skp"},
       "档案中有两个条目写入同一位置: Templates/t.skp 与 Templates\\t.skp"},
      {"same name twice", {"Plugins/a.rb", "Plugins/b.rb", "Plugins/a.rb"},
       "档案中有两个条目写入同一位置: Plugins/a.rb 与 Plugins/a.rb"},
      {"either separator", {"Plugins/a.rb", "Plugins\\a.rb"},
       "档案中有两个条目写入同一位置: Plugins/a.rb 与 Plugins\\a.rb"},
      {"the same path spelled otherwise", {"Plugins/x/../a.rb", "./Plugins//a.rb"},
       "档案中有两个条目写入同一位置: Plugins/x/../a.rb 与 ./Plugins//a.rb"},
      {"the same name in UTF-8 and in GBK", {"Plugins/插件.rb", "Plugins/\xB2\xE5\xBC\xFE.rb"},
       "档案中有两个条目写入同一位置: Plugins/插件.rb 与 Plugins/插件.rb"},
      {"two names that are no text either way", {"Plugins/\xFF.rb", "Plugins/\xFE.rb"},
       "档案中有两个条目写入同一位置: Plugins/\xEF\xBF\xBD.rb 与 Plugins/\xEF\xBF\xBD.rb"},
      {"a file where a later entry needs a folder", {"Plugins/x", "Plugins/x/y.rb"},
       "档案中有两个条目写入同一位置: Plugins/x 与 Plugins/x/y.rb"},
      {"a file where an earlier entry needed a folder", {"Plugins/x/y.rb", "Plugins/x"},
       "档案中有两个条目写入同一位置: Plugins/x/y.rb 与 Plugins/x"},
      {"a file where the entries before went through a folder",
       {"Plugins/x/y/a.rb", "Plugins/x/y/b.rb", "Plugins/x/y"},
       "档案中有两个条目写入同一位置: Plugins/x/y/a.rb 与 Plugins/x/y"},
      {"the same file again after its neighbours", {"Plugins/d/a.rb", "Plugins/d/b.rb", "Plugins/d/a.rb"},
       "档案中有两个条目写入同一位置: Plugins/d/a.rb 与 Plugins/d/a.rb"},
      {"a folder entry and a file", {"Plugins/x\\", "Plugins/x"},
       "档案中有两个条目写入同一位置: Plugins/x\\ 与 Plugins/x"},
      {"names that differ only in case, as Windows compares them",
       {"Plugins/Tool.rb", "Plugins/TOOL.RB"},
       "档案中有两个条目写入同一位置: Plugins/Tool.rb 与 Plugins/TOOL.RB"},
      {"Chinese names that differ only in a letter's case", {"Plugins/插件A/x", "Plugins/插件a/x"},
       "档案中有两个条目写入同一位置: Plugins/插件A/x 与 Plugins/插件a/x"},
      {"a trailing dot as Windows drops it", {"Plugins/a.rb.", "Plugins/a.rb"},
       "档案中有两个条目写入同一位置: Plugins/a.rb. 与 Plugins/a.rb"},
  };
  testing::ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<testing::ZipEntrySpec> entries;
    for (const std::string& name : c.entries) entries.push_back({name, "x"});
    testing::WriteZip(dir / "a.zip", entries);
    auto archive = ZipArchive::Open(RealFileSystem(), dir / "a.zip");
    ASSERT_TRUE(archive.ok()) << archive.message();
    // The defaults apply: the built-in trees, with case folded, so Tool.rb and TOOL.RB share one
    // key under Plugins.
    const Status apart = CheckEntriesLandApart(**archive);
    EXPECT_EQ(apart.ok() ? "" : apart.message(), c.error);
    // A folder that tells case apart holds names that differ only in it.
    const bool case_only = std::string(c.name).find("case") != std::string::npos;
    const Status exact =
        CheckEntriesLandApart(**archive, RestoredTreePrefixes(BuiltInCarriedParts()), false);
    EXPECT_EQ(exact.ok() ? "" : exact.message(), case_only ? "" : c.error);
  }
}

}  // namespace
}  // namespace tidewell
