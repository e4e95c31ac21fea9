/*
 * Checks the text of the bar, the way it is redrawn, and where UTF-8 text may be cut. ProgressLine
 * is compared with whole expected lines, which needs no clock because the elapsed time is passed
 * in. The redraw tests share a helper that runs a real bar into a string stream and splits the
 * output at its carriage returns, once with the erase sequence and once without.
 */
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/console.h"

namespace tidewell::cli {
namespace {

TEST(ProgressLine, ShowsBytesFilesRateAndTimeLeft) {
  using std::chrono::duration;
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // The time left is the remaining bytes over the average rate: 8 of 32 MiB in 2 s is 4 MiB/s, so
  // 24 MiB take 6 s. At 0.05 s the rate is left out.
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

// Draws a long line, then a short one as the bar's last state; answers what
// follows the last carriage return and the first line drawn.
struct Drawn {
  std::string text, first, last;
};
Drawn DrawLongThenShort(bool erase_sequence) {
  std::ostringstream stream;
  {
    ProgressBar bar(stream, "恢复", erase_sequence);
    bar.OnProgress({1000, 100000, 5000ull << 20, 9000ull << 20});
    // Usually within 100 ms of the first report, so it is stored but not drawn; the destructor
    // then draws it.
    bar.OnProgress({0, 0, 0, 0});
  }  // finished: the last counts drawn, the line ended
  const std::string text = stream.str();
  const std::size_t last = text.rfind('\r');
  // The search starts at 1 to pass the carriage return that opens the output, so this finds the
  // start of the second drawing.
  const std::size_t second = text.find('\r', 1);
  return {text, text.substr(1, second - 1), text.substr(last + 1)};
}

TEST(ProgressBar, RedrawsInPlaceWithTheEraseSequence) {
  const Drawn drawn = DrawLongThenShort(true);
  EXPECT_TRUE(drawn.first.starts_with("\033[K恢复 [")) << drawn.text;
  EXPECT_TRUE(drawn.last.starts_with("\033[K恢复 [####################] 100%")) << drawn.text;
  // Either ending is right, because the rate appears when the run has taken a tenth of a second or
  // more.
  EXPECT_TRUE(drawn.last.ends_with("个文件\n") || drawn.last.ends_with("MiB/s\n")) << drawn.text;
}

// A console without escape sequences gets no ESC, and a shorter line is
// padded over the longer one before it (Chinese taking two columns).
TEST(ProgressBar, WithoutEscapesPadsOverTheLongerLine) {
  const Drawn drawn = DrawLongThenShort(false);
  EXPECT_EQ(drawn.text.find('\033'), std::string::npos) << drawn.text;
  EXPECT_TRUE(drawn.last.starts_with("恢复 [####################] 100%")) << drawn.text;
  auto columns = [](const std::string& line) {
    std::size_t n = 0;
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte & 0xC0) != 0x80) n += byte >= 0xE1 ? 2 : 1;
    }
    return n;
  };
  ASSERT_TRUE(drawn.last.ends_with(" \n")) << drawn.text;
  // The newline counts as one column in this lambda, hence the subtraction; the rest must be as
  // wide as the long line.
  EXPECT_EQ(columns(drawn.last) - 1, columns(drawn.first)) << drawn.text;
}

// The expected number is the length in bytes of the prefix that ends on a whole character: "a" and
// two bytes of a three-byte character give 1.
TEST(Console, Utf8IsCutOnlyBetweenCharacters) {
  const struct {
    const char* name;
    std::string text;
    std::size_t complete;
  } cases[] = {
      {"empty", "", 0},
      {"ASCII", "ab", 2},
      {"whole Chinese", "a\xE6\xBE\x88", 4},
      {"Chinese cut after one byte", "a\xE6", 1},
      {"Chinese cut after two bytes", "a\xE6\xBE", 1},
      {"four-byte cut after three", "\xF0\x9F\x98", 0},
      {"whole four-byte", "\xF0\x9F\x98\x80", 4},
      {"stray continuation bytes pass", "a\x80\x80\x80\x80", 5},
      {"a byte that never starts a sequence", "a\xFF", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompleteUtf8Length(c.text), c.complete);
  }
}

}  // namespace
}  // namespace tidewell::cli
