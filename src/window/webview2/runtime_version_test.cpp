/*
 * Checks the version limit from both sides and the parser's refusal of malformed text, using one
 * table, then checks the parsed numbers themselves.
 */
#include "window/webview2/runtime_version.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(RuntimeVersion, AcceptsFourNumbersFromTheOldestUsableOn) {
  struct Case {
    const wchar_t* version;
    bool usable;
  } cases[] = {
      {L"120.0.2210.91", true},
      {L"86.0.616.0", true},
      {L"86.0.615.999", false},
      {L"85.9.9999.0", false},
      {L"0.0.0.0", false},  // what an uninstall leaves
      {L"", false},
      {L"120.0.2210", false},
      {L"120.0.2210.91.1", false},
      {L"120.0..91", false},
      {L"120.0.2210.91 ", false},
      {L"120.0.2210.x", false},
      {L"-120.0.2210.91", false},
      {L"1234567890.0.0.0", false},  // more digits than a part holds
  };
  for (const Case& c : cases) {
    // Names the version in a failure message, since all the cases share one expectation.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.version)));
    EXPECT_EQ(IsUsableRuntimeVersion(c.version), c.usable);
  }
  // The table sees only yes or no; this would catch parts stored in the wrong order.
  EXPECT_EQ(ParseRuntimeVersion(L"120.0.2210.91"), (RuntimeVersion{120, 0, 2210, 91}));
}

}  // namespace
}  // namespace tidewell
