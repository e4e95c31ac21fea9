#include "update/version_compare.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(VersionCompare, ComparesNumberByNumber) {
  struct Case {
    const char* online;
    const char* own;
    bool newer;
  } cases[] = {
      {"0.5.7", "0.5.7", false},
      {"0.5.10", "0.5.7", true},  // numbers, not text
      {"0.6", "0.5.7", true},     // decided at the second position
      {"0.5.7.1", "0.5.7", true},
      {"0.5.7.0", "0.5.7", false},  // a missing position reads as 0
      {"0.5.6", "0.5.7", false},    // older is never offered
      {"1.0.0-beta", "0.5.7", true},
      {"0.0.0", "0.5.7", false},  // what a missing or non-string version becomes
      {"0.5.+8", "0.5.7", true},
      {"0.5.008", "0.5.7", true},
      {"0.5.7-rc", "0.5.7", false},  // the bad part reads as 0 < 7
      {"0..8", "0.0.7", true},       // an empty part counts as a position
      {"", "0", false},
      {"0.5.4294967295", "0.5.7", true},
      {"0.5.4294967296", "0.5.7", false},  // too large reads as 0
      {"0.5.-8", "0.5.7", false},
      {"0.5. 8", "0.5.7", false},
      {"１.0", "0.5", false},  // only ASCII digits are digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.online) + " vs " + c.own);
    EXPECT_EQ(IsNewerVersion(c.online, c.own), c.newer);
  }
}

TEST(VersionCompare, ReadsPartsAsUnsigned32BitNumbers) {
  struct Case {
    const char* part;
    std::uint32_t number;
  } cases[] = {
      {"7", 7},
      {"+7", 7},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"", 0},
      {"+", 0},
      {"++7", 0},
      {"4294967296", 0},
      {"7a", 0},
      {"-1", 0},
      {"00000000000000000001", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(VersionPartNumber(c.part), c.number);
  }
}

}  // namespace
}  // namespace tidewell
