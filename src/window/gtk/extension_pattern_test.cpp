/*
 * Compares ExtensionPattern's output with exact patterns for leading and inner dots, digits, a
 * lone star and embedded glob characters.
 */
#include "window/gtk/extension_pattern.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(ExtensionPattern, IgnoresCaseAndTakesGlobCharactersLiterally) {
  struct Case {
    const char* extension;
    const char* pattern;
  } cases[] = {
      {"qvl", "*.[qQ][vV][lL]"},
      {".QVL", "*.[qQ][vV][lL]"},
      {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
      {"7z", "*.7[zZ]"},
      {"*", "*"},
      {"a*?[", "*.[aA][*][?][[]"},
  };
  for (const Case& c : cases) {
    // Names the input in a failure, since the rows share one expectation.
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(ExtensionPattern(c.extension), c.pattern);
  }
}

}  // namespace
}  // namespace tidewell
