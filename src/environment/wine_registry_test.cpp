/*
 * Runs FindRegistryString over small user.reg texts held in memory. One test goes through the
 * forms in which a value can be written, the other through the choice of the key. Both get their
 * text from UserReg, which puts the lines under test into the wanted section and follows it with a
 * similar section that has an "AppData" of its own.
 */
#include "environment/wine_registry.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

// Single backslashes, as callers pass a key; the section line in the file doubles each of them.
constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A user.reg as Wine writes it, trimmed to what matters around the key.
std::string UserReg(const std::string& shell_folder_lines) {
  // The second section is a trap: if reading went on past the end of the first, the "absent" case
  // would answer %USERPROFILE%\AppData\Roaming instead of nothing.
  return "WINE REGISTRY Version 2\n"
         ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
         "#arch=win64\n\n"
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] "
         "1733000000\n"
         "#time=1db4a2e3c0f1a20\n" +
         shell_folder_lines +
         "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell "
         "Folders] 1733000000\n"
         "\"AppData\"=str(2):\"%USERPROFILE%\\\\AppData\\\\Roaming\"\n";
}

TEST(WineRegistry, ReadsShellFolderStringsInEveryForm) {
  // In the "escapes" row \101 is octal for 65, "A", and \0 ends at the "d", which is no octal
  // digit; the result is 14 bytes, with the two Chinese characters taking three each. In hex data
  // the low byte comes first, so 2d,4e is U+4E2D, and the final 00,00 is dropped. Three bytes make
  // no whole number of UTF-16 units, so that row has no answer.
  struct Case {
    const char* name;
    std::string lines;
    std::optional<std::string> app_data;
  } cases[] = {
      {"plain string", "\"AppData\"=\"C:\\\\users\\\\u\\\\AppData\\\\Roaming\"\n",
       "C:\\users\\u\\AppData\\Roaming"},
      {"name in other case, CRLF, spaces", "  \"appdata\" = \"C:\\\\x\"\r\n", "C:\\x"},
      {"escapes",
       R"("AppData"="a\"b\tc\x4e2d\x6587\101\0d")"
       "\n",
       std::string("a\"b\tc中文A\0d", 14)},
      {"short hex escape before a non-hex letter",
       R"("AppData"="\x4e2dz\xe9t")"
       "\n",
       "中zét"},
      {"surrogate pair",
       R"("AppData"="\xd83d\xde00 \xd83d")"
       "\n",
       "\U0001F600 \uFFFD"},
      {"raw UTF-8", "\"AppData\"=\"C:\\\\用户\"\n", "C:\\用户"},
      {"expandable string", "\"AppData\"=str(2):\"C:\\\\e\"\n", "C:\\e"},
      {"hex(2) over lines", "\"AppData\"=hex(2):43,00,3a,00,5c,00,2d,4e,\\\n  87,65,00,00\n",
       "C:\\中文"},
      {"hex(1)", "\"AppData\"=hex(1):41,00,00,00\n", "A"},
      {"odd hex bytes", "\"AppData\"=hex(2):41,00,42\n", std::nullopt},
      {"dword", "\"AppData\"=dword:00000001\n", std::nullopt},
      {"later definition wins", "\"AppData\"=\"first\"\n\"AppData\"=\"second\"\n", "second"},
      {"unterminated", "\"AppData\"=\"C:\\\\x\n", std::nullopt},
      {"absent", "\"Local AppData\"=\"C:\\\\l\"\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindRegistryString(UserReg(c.lines), kShellFolders, "AppData"), c.app_data);
  }
}

TEST(WineRegistry, LooksOnlyInTheNamedKey) {
  const std::string text = UserReg("\"Personal\"=\"C:\\\\users\\\\u\\\\Documents\"\n");
  // The expandable "AppData" of the neighbouring key is not taken.
  EXPECT_EQ(FindRegistryString(text, kShellFolders, "AppData"), std::nullopt);
  EXPECT_EQ(FindRegistryString(text,
                               "software\\microsoft\\windows\\currentversion\\explorer\\"
                               "shell folders",
                               "Personal"),
            "C:\\users\\u\\Documents");
  // The whole key has to match, so a parent of the section finds nothing.
  EXPECT_EQ(FindRegistryString(text, "Software\\Microsoft", "Personal"), std::nullopt);
  EXPECT_EQ(FindRegistryString("", kShellFolders, "Personal"), std::nullopt);
}

}  // namespace
}  // namespace tidewell
