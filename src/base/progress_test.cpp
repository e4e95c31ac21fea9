#include "base/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace tidewell {
namespace {

struct Recorder : ProgressListener {
  void OnProgress(const ProgressCounts& counts) override { seen.push_back(counts.bytes_done); }
  std::vector<std::uint64_t> seen;
};

TEST(ProgressMeter, CountsAndReportsEveryStepToItsListener) {
  Recorder recorder;
  ProgressMeter meter(&recorder);
  meter.Expect(2, 30);
  meter.AddBytes(10);
  meter.AddEntry();
  meter.AddBytes(20);
  EXPECT_EQ(recorder.seen, (std::vector<std::uint64_t>{0, 10, 10, 30}));
  EXPECT_EQ(meter.counts().entries_done, 1u);
  EXPECT_EQ(meter.counts().bytes_total, 30u);
}

// Two threads counting on one meter lose nothing, and the listener (which
// keeps no lock of its own) sees every report whole, in order.
TEST(ProgressMeter, ThreadsCountingTogetherLoseNothing) {
  Recorder recorder;
  ProgressMeter meter(&recorder);
  constexpr int kSteps = 20000;
  const auto count = [&] {
    for (int i = 0; i < kSteps; ++i) {
      meter.AddBytes(1);
      meter.AddEntry();
    }
  };
  std::thread other(count);
  count();
  other.join();
  EXPECT_EQ(meter.counts().bytes_done, 2u * kSteps);
  EXPECT_EQ(meter.counts().entries_done, 2u * kSteps);
  ASSERT_EQ(recorder.seen.size(), 4u * kSteps);
  EXPECT_TRUE(std::is_sorted(recorder.seen.begin(), recorder.seen.end()));
  EXPECT_EQ(recorder.seen.back(), 2u * kSteps);
}

TEST(PacedProgress, PassesTheFirstReportAndTheCompletingOneWithinAnInterval) {
  Recorder recorder;
  PacedProgress paced(recorder, std::chrono::hours(1));
  ProgressMeter meter(&paced);
  meter.Expect(2, 2);
  meter.AddBytes(1);
  meter.AddBytes(1);  // all bytes, but entries still open
  meter.AddEntry();
  meter.AddEntry();  // complete
  EXPECT_EQ(recorder.seen, (std::vector<std::uint64_t>{0, 2}));
}

}  // namespace
}  // namespace tidewell
