#include "cli/progress_bar.h"

#include <gtest/gtest.h>

namespace tidewell::cli {
namespace {

TEST(ProgressLine, ShowsBytesFilesRateAndTimeLeft) {
  using std::chrono::duration;
  constexpr std::uint64_t kMiB = 1024 * 1024;
  struct Case {
    const char* name;
    ProgressCounts counts;
    double seconds;
    std::string line;
  } cases[] = {
      {"start",
       {0, 345, 0, 34 * kMiB},
       0.0,
       "[....................]   0%  0.0/34.0 MiB  0/345 个文件"},
      {"under way",
       {120, 345, 8 * kMiB, 32 * kMiB},
       2.0,
       "[#####...............]  25%  8.0/32.0 MiB  120/345 个文件  4.0 MiB/s  剩余 0:06"},
      {"hours left",
       {1, 9, kMiB, 3601 * kMiB},
       1.0,
       "[....................]   0%  1.0/3601.0 MiB  1/9 个文件  1.0 MiB/s  剩余 1:00:00"},
      {"small sizes in KiB",
       {1, 2, 512, 2048},
       0.05,
       "[#####...............]  25%  0/2 KiB  1/2 个文件"},
      {"only empty files: counted by files",
       {1, 4, 0, 0},
       1.0,
       "[#####...............]  25%  0/0 KiB  1/4 个文件  0.0 MiB/s"},
      {"done",
       {3, 3, 10 * kMiB, 10 * kMiB},
       5.0,
       "[####################] 100%  10.0/10.0 MiB  3/3 个文件  2.0 MiB/s"},
      {"nothing to do", {0, 0, 0, 0}, 0.0, "[####################] 100%  0/0 KiB  0/0 个文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressLine(c.counts, duration<double>(c.seconds)), c.line);
  }
}

}  // namespace
}  // namespace tidewell::cli
