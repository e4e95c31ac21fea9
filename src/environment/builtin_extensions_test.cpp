#include "environment/builtin_extensions.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(BuiltInExtensionName, MatchesNamesAndNameDotAnythingInAnyCase) {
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

TEST(BuiltInExtensionName, PathTestLooksAtEveryComponent) {
  EXPECT_TRUE(PathHasBuiltInComponent("/home/su_pcp/Plugins/a.rb"));
  EXPECT_FALSE(PathHasBuiltInComponent("/home/user/Plugins/a.rb"));
}

}  // namespace
}  // namespace tidewell
