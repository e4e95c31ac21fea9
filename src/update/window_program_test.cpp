/*
 * Checks the path mapping on literal paths, so none of the programs need exist.
 */
#include "update/window_program.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(WindowProgram, IsTheProgramBesideTheCommandLineFrontEnd) {
  // Only a stem equal to tidewell-cli is replaced: tidewell-cli-old merely begins with it and,
  // like a renamed program, comes back unchanged.
  struct Case {
    const char* running;
    const char* window_program;
  } cases[] = {
      {"/opt/a b/tidewell", "/opt/a b/tidewell"},
      {"/opt/a b/tidewell-cli", "/opt/a b/tidewell"},
      {"/x/Quorvel_SketchUp_Tidewell_latest", "/x/Quorvel_SketchUp_Tidewell_latest"},
      {"C:/x/tidewell-cli.exe", "C:/x/tidewell.exe"},
      {"/x/tidewell-cli-old", "/x/tidewell-cli-old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    EXPECT_EQ(WindowProgramFor(c.running), std::filesystem::path(c.window_program));
  }
}

}  // namespace
}  // namespace tidewell
