// The progress bar tidewell-cli draws on standard error while a backup, a
// restore or a check runs: bytes and files done of the totals, the rate and
// the time left, redrawn in place at most ten times a second; when the work
// ends its last state stays on its own line. Where the terminal knows no
// escape sequences (an old Windows console) the line is redrawn after a bare
// carriage return and padded with blanks over what the last one showed.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

#include "base/progress.h"

namespace tidewell::cli {

// One line of the bar for the counts, after `elapsed` since the start:
//   "[#######.............]  35%  12.0/34.3 MiB  120/345 个文件  4.0 MiB/s  剩余 0:06"
// The rate and the time left show once a tenth of a second has passed.
std::string ProgressLine(const ProgressCounts& counts, std::chrono::duration<double> elapsed);

class ProgressBar : public ProgressListener {
 public:
  // `label` starts the line ("备份", "恢复", "校验"). With `erase_sequence`
  // each redraw starts with "\r\033[K", else with "\r" alone.
  ProgressBar(std::ostream& stream, std::string label, bool erase_sequence = true);
  ~ProgressBar() override;

  void OnProgress(const ProgressCounts& counts) override;
  // Draws the last counts and ends the line (nothing when nothing was
  // drawn); later reports are not drawn.
  void Finish();

 private:
  void Draw();

  std::ostream& stream_;
  std::string label_;
  bool erase_sequence_;
  std::size_t columns_drawn_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  ProgressCounts counts_;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace tidewell::cli
