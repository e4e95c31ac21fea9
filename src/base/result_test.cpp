#include "base/result.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace tidewell {
namespace {

// A Status may be a success, which a Result cannot carry: passing one on
// takes `.error()`, said where it is written.
static_assert(!std::is_convertible_v<Status, Result<int>>);
static_assert(!std::is_constructible_v<Result<int>, Status>);
static_assert(std::is_convertible_v<Error, Result<int>> && std::is_convertible_v<Error, Status>);

TEST(Result, FailuresCarryTheirKindThroughEveryHandOver) {
  const Result<int> missing = Error{"No such file or directory (os error 2)", ErrorKind::kNotFound};
  const Status passed_on = missing.status();
  const Result<std::string> worded = passed_on.error().Prefixed("无法打开档案: ");
  ASSERT_FALSE(worded.ok());
  EXPECT_EQ(worded.message(), "无法打开档案: No such file or directory (os error 2)");
  EXPECT_EQ(worded.kind(), ErrorKind::kNotFound);
  EXPECT_EQ(Status(Error{"plain"}).kind(), ErrorKind::kFailed);
}

}  // namespace
}  // namespace tidewell
