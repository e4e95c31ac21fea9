/*
 * Checks the mimeapps.list functions on plain strings, mostly through tables of text before and
 * after an edit. The setting and removing tests compare whole texts, so a change to an unrelated
 * line or line end fails them. The round-trip test compares the parsed defaults instead, because
 * the text itself may legitimately differ after binding and unbinding.
 */
#include "integration/mime_apps_list.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

constexpr char kType[] = "application/x-qvl";
constexpr char kOurs[] = "Quorvel.BackupFile.desktop";

// The cases cover each way the line can be placed: a new group at the end, a new line below an
// existing header, and a rewritten line in its old position. A line for the same type under
// "[Added Associations]" must not be taken for a default.
TEST(MimeAppsList, SettingTheDefaultPutsOursFirstAndTouchesOnlyThatLine) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"no file", "", "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"},
      {"no group, no final line end", "[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
       "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"},
      {"group without our type",
       "# mine\n[Default Applications]\ntext/plain=gedit.desktop;\n[Added Associations]\n"
       "application/x-qvl=ark.desktop;\n",
       "# mine\n[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"
       "text/plain=gedit.desktop;\n[Added Associations]\napplication/x-qvl=ark.desktop;\n"},
      {"other handlers kept after ours, CR LF kept",
       "[Default Applications]\r\ntext/plain=gedit.desktop\r\napplication/x-qvl = ark.desktop;"
       "Quorvel.BackupFile.desktop;\r\n",
       "[Default Applications]\r\ntext/plain=gedit.desktop\r\n"
       "application/x-qvl=Quorvel.BackupFile.desktop;ark.desktop;\r\n"},
      {"second line for the type merged into the first",
       "[Default Applications]\napplication/x-qvl=ark.desktop\ntext/plain=gedit.desktop;\n"
       "application/x-qvl=old.desktop;ark.desktop;\n",
       "[Default Applications]\n"
       "application/x-qvl=Quorvel.BackupFile.desktop;ark.desktop;old.desktop;\n"
       "text/plain=gedit.desktop;\n"},
      {"already ours", "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n",
       "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"},
      {"group header is the last line", "[Default Applications]",
       "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = WithDefaultApplication(c.before, kType, kOurs);
    EXPECT_EQ(after, c.after);
    // Reads the result back with the function that answers who the default is, so writer and
    // reader have to agree. front() needs a non-empty list, which setting a default guarantees.
    EXPECT_EQ(DefaultApplications(after, kType).front(), kOurs);
  }
}

// Binding and unbinding give the user's previous default back.
TEST(MimeAppsList, RemovingOursAfterSettingItRestoresThePreviousDefaults) {
  // The second text has no semicolon after its item and comes back with one. The third lists the
  // type outside the default group, so its defaults are empty before and after, although an empty
  // "[Default Applications]" group remains at the end.
  const char* befores[] = {
      ("[Default Applications]\napplication/x-qvl=ark.desktop;file-roller.desktop;\n"
       "text/plain=gedit.desktop;\n"),
      "[Default Applications]\r\napplication/x-qvl=ark.desktop\r\n",
      "[Added Associations]\napplication/x-qvl=ark.desktop;\n",
  };
  for (const char* before : befores) {
    SCOPED_TRACE(before);
    const std::string bound = WithDefaultApplication(before, kType, kOurs);
    const std::string unbound = WithoutDefaultApplication(bound, kType, kOurs);
    // Order matters in this comparison, since the first item is the default.
    EXPECT_EQ(DefaultApplications(unbound, kType), DefaultApplications(before, kType));
  }
}

// When ours was alone, the whole line disappears rather than staying as "application/x-qvl=" with
// nothing listed. When others remain, the line is written again without us. Our name in another
// group is not a default and is left there.
TEST(MimeAppsList, RemovingTakesOutOnlyOurEntry) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  } cases[] = {
      {"ours alone",
       "[Default Applications]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"
       "text/plain=gedit.desktop;\n",
       "[Default Applications]\ntext/plain=gedit.desktop;\n"},
      {"ours among others",
       "[Default Applications]\napplication/x-qvl=ark.desktop;Quorvel.BackupFile.desktop;\n",
       "[Default Applications]\napplication/x-qvl=ark.desktop;\n"},
      {"another program's default stays",
       "[Default Applications]\napplication/x-qvl=ark.desktop;\n",
       "[Default Applications]\napplication/x-qvl=ark.desktop;\n"},
      {"other groups stay", "[Added Associations]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n",
       "[Added Associations]\napplication/x-qvl=Quorvel.BackupFile.desktop;\n"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WithoutDefaultApplication(c.before, kType, kOurs), c.after);
  }
}

TEST(MimeAppsList, ReadsTheDefaultsOfTheDefaultGroupOnly) {
  // `text` is the file's content and `defaults` the items expected for kType, in order. Between
  // them the cases show that blanks and empty items are dropped, that a commented line does not
  // count, that "application/x-qvl-old" is not matched by its beginning, and that of two lines for
  // the type just the first is read.
  struct Case {
    const char* text;
    std::vector<std::string> defaults;
  } cases[] = {
      {"[Default Applications]\napplication/x-qvl=a.desktop; b.desktop ;;\n",
       {"a.desktop", "b.desktop"}},
      {"[Added Associations]\napplication/x-qvl=a.desktop;\n", {}},
      {"[Default Applications]\n# application/x-qvl=a.desktop;\napplication/x-qvl-old=b;\n", {}},
      {"[Default Applications]\napplication/x-qvl=a.desktop\napplication/x-qvl=b.desktop\n",
       {"a.desktop"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    // The text itself labels a failure, as these cases have no name.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DefaultApplications(c.text, kType), c.defaults);
  }
}

}  // namespace
}  // namespace tidewell
