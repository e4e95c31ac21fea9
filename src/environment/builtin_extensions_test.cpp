/*
 * Checks the name test with hand-picked spellings, then with spellings derived from the list
 * itself, so a newly listed name is covered without touching the tests, and last with whole paths.
 */
#include "environment/builtin_extensions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tidewell {
namespace {

TEST(BuiltInExtensionName, MatchesNamesAndNameDotAnythingInAnyCase) {
  // A dot right after the name is enough, so "su_pcp." matches, while the "e" after "su_sandbox"
  // in "su_sandboxes" makes it another name. "\xFF" is not valid UTF-8.
  struct Case {
    const char* component;
    bool built_in;
  } cases[] = {
      {"su_sandbox", true},          {"su_sandbox.rb", true},    {"SU_Sandbox.RBE", true},
      {"SU_SANDBOX", true},          {"habitat_analysis_hub.x.y", true},
      {"su_sandbox_extra.rb", false}, {"su_sandboxes", false},   {"my_su_sandbox", false},
      {"", false},                   {"su_sandbox\xFF", false},  {"su_pcp.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    EXPECT_EQ(IsBuiltInExtensionName(c.component), c.built_in);
  }
}

// Every listed name, however it is spelled on disk: a new entry that the
// name test missed would be backed up and then deleted by a restore.
TEST(BuiltInExtensionName, RecognisesEveryListedNameInEveryCase) {
  for (const std::string_view listed : kBuiltInExtensions) {
    const std::string name(listed);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string capitalised = name;
    capitalised.front() = upper.front();
    for (const std::string& spelling : {name, upper, capitalised, name + ".rb", upper + ".RBZ"}) {
      SCOPED_TRACE(spelling);
      EXPECT_TRUE(IsBuiltInExtensionName(spelling));
      // Cuts the last character off the listed name, "su_pcp" to "su_pc". This would fail if one
      // listed name were another plus a single character.
      EXPECT_FALSE(IsBuiltInExtensionName(spelling.substr(0, name.size() - 1)));
      EXPECT_FALSE(IsBuiltInExtensionName("x" + spelling));
    }
  }
}

TEST(BuiltInExtensionName, PathTestLooksAtEveryComponent) {
  EXPECT_TRUE(PathHasBuiltInComponent("/home/su_pcp/Plugins/a.rb"));
  EXPECT_FALSE(PathHasBuiltInComponent("/home/user/Plugins/a.rb"));
}

}  // namespace
}  // namespace tidewell
