/*
 * Checks WithSaveExtension with a table of typed paths, filters and expected results.
 */
#include "shell/save_dialog_name.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(SaveDialogName, AddsTheOfferedExtensionWhenTheNameHasNone) {
  const std::vector<FileFilter> backup = {{"Quorvel Backup", {"qvl"}}};
  // An extension counts only in the file name and only if offered: ".zip" stays when a second
  // filter offers zip but gets ".qvl" when none does. In ".qvl" the dot is at position 0, so the
  // whole name is a stem, and in "/home/u.qvl/env" the dot belongs to the folder.
  struct Case {
    const char* chosen;
    std::vector<FileFilter> filters;
    const char* saved;
  } cases[] = {
      {"/home/u/备份 2024", backup, "/home/u/备份 2024.qvl"},
      {"/home/u/env.qvl", backup, "/home/u/env.qvl"},
      {"/home/u/env.QVL", backup, "/home/u/env.QVL"},
      {"/home/u/env.", backup, "/home/u/env.qvl"},
      {"/home/u/env.2024-05", backup, "/home/u/env.2024-05.qvl"},
      {"/home/u/env.zip", backup, "/home/u/env.zip.qvl"},
      {"/home/u/.qvl", backup, "/home/u/.qvl.qvl"},
      {"/home/u.qvl/env", backup, "/home/u.qvl/env.qvl"},
      {"/home/u/env.zip", {{"Backup", {".qvl"}}, {"Zip", {"zip"}}}, "/home/u/env.zip"},
      {"/home/u/env", {{"Backup", {".qvl"}}}, "/home/u/env.qvl"},
      {"/home/u/env", {{"All", {"*"}}}, "/home/u/env"},
      {"/home/u/env", {{"None", {}}}, "/home/u/env"},
      {"/home/u/env", {}, "/home/u/env"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(WithSaveExtension(c.chosen, c.filters), c.saved);
  }
}

}  // namespace
}  // namespace tidewell
