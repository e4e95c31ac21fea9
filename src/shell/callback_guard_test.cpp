/*
 * Checks both forms of GuardCallback: the one with a fallback must return the body's value or the
 * fallback, and the void one must swallow the exception and log it.
 */
#include "shell/callback_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tidewell {
namespace {

TEST(CallbackGuard, AnswersTheBodysValueOrTheFallbackWhenItThrows) {
  EXPECT_EQ(GuardCallback("answer", 0, [] { return 7; }), 7);
  EXPECT_EQ(GuardCallback("standard", -1, []() -> int { throw std::runtime_error("x"); }), -1);
  EXPECT_EQ(GuardCallback("other", -1, []() -> int { throw 42; }), -1);
}

TEST(CallbackGuard, LogsWhereAndWhatFailed) {
  ::testing::internal::CaptureStderr();
  bool ran = false;
  GuardCallback("page call", [&] {
    ran = true;
    throw std::length_error("too long");
  });
  // An int carries no what() text, so its log line ends after "failed".
  GuardCallback("dialog answer", [] { throw 1; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tidewell: page call failed: too long\ntidewell: dialog answer failed\n");
}

}  // namespace
}  // namespace tidewell
