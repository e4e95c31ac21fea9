#include "restore/entry_path.h"

#include <gtest/gtest.h>

#include "base/path_text.h"

namespace tidewell {
namespace {

using namespace std::string_literals;

TEST(EntryPath, HostileNamesStayInsideTheFolder) {
  struct Case {
    std::string name;
    std::optional<std::string> text;  // nothing: the entry is skipped
    bool directory = false;
  };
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
      {"Plugins\\a\\", "Plugins/a", false},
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
  const std::filesystem::path root = "/target/root";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = ParseEntryPath(c.name);
    ASSERT_EQ(path.has_value(), c.text.has_value());
    if (!path) continue;
    EXPECT_EQ(path->Text(), *c.text);
    EXPECT_EQ(path->is_directory, c.directory);
    const std::filesystem::path placed = path->Below(root).lexically_normal();
    EXPECT_EQ(GenericPathToUtf8(placed.lexically_relative(root)), *c.text);
  }
}

}  // namespace
}  // namespace tidewell
