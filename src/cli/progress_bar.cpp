/*
 * Formats progress counts as one line of text and redraws that line in place on a stream.
 * OnProgress stores the newest counts and hands them to Draw when nothing has been drawn yet or
 * 100 ms have passed; Draw builds its text with ProgressLine from the counts and the time since
 * construction. Finish, which the destructor also calls, draws the stored counts once more and
 * ends the line, so counts the time limit held back still appear.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tidewell::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 20;

// Columns `text` takes in a terminal: characters from U+1000 on (the bar's
// Chinese) take two, others one.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;
    columns += byte >= 0xE1 ? 2 : 1;  // a lead byte of U+1000 on
  }
  return columns;
}

std::string Format(const char* format, double value) {
  // snprintf cuts the text to 31 characters and a terminator, so a huge value can't write past the
  // buffer.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Both sizes in the unit that suits the larger one.
std::string SizePair(std::uint64_t done, std::uint64_t total) {
  constexpr double kMiB = 1024.0 * 1024.0;
  if (total < 1024 * 1024) {
    return Format("%.0f", done / 1024.0) + "/" + Format("%.0f", total / 1024.0) + " KiB";
  }
  return Format("%.1f", done / kMiB) + "/" + Format("%.1f", total / kMiB) + " MiB";
}

std::string Duration(double seconds) {
  // Rounding up keeps a remaining 0.2 s at 0:01 instead of 0:00.
  const auto whole = static_cast<long long>(std::ceil(seconds));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string ProgressLine(const ProgressCounts& counts, std::chrono::duration<double> elapsed) {
  // Bytes say more than files when there are any; an empty archive is done.
  double fraction = 1.0;
  if (counts.bytes_total > 0) {
    fraction = static_cast<double>(counts.bytes_done) / static_cast<double>(counts.bytes_total);
  } else if (counts.entries_total > 0) {
    fraction = static_cast<double>(counts.entries_done) / static_cast<double>(counts.entries_total);
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  // Truncation fills a cell when its whole twentieth is done: 0.35 gives 7 cells, and 20 cells
  // need a fraction of 1.0.
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] ";
  // Rounded down, so 99.9% shows as 99 and 100 means finished.
  line += Format("%3.0f", std::floor(fraction * 100)) + "%  ";
  line += SizePair(counts.bytes_done, counts.bytes_total) + "  ";
  line +=
      std::to_string(counts.entries_done) + "/" + std::to_string(counts.entries_total) + " 个文件";
  const double seconds = elapsed.count();
  if (seconds >= 0.1) {
    const double rate = static_cast<double>(counts.bytes_done) / seconds;
    line += "  " + Format("%.1f", rate / (1024.0 * 1024.0)) + " MiB/s";
    // A rate of zero would divide by zero, and the unsigned subtraction below would wrap if more
    // bytes were done than the total.
    if (rate > 0 && counts.bytes_done < counts.bytes_total) {
      line +=
          "  剩余 " + Duration(static_cast<double>(counts.bytes_total - counts.bytes_done) / rate);
    }
  }
  return line;
}

ProgressBar::ProgressBar(std::ostream& stream, std::string label, bool erase_sequence)
    : stream_(stream),
      label_(std::move(label)),
      erase_sequence_(erase_sequence),
      start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::OnProgress(const ProgressCounts& counts) {
  // Stored before the early returns, so Finish can draw counts that came too soon after the last
  // drawing.
  counts_ = counts;
  if (finished_) return;
  const auto now = std::chrono::steady_clock::now();
  // The first report draws at once, so even short work shows its bar.
  if (drawn_ && now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  Draw();
}

void ProgressBar::Draw() {
  const std::string line =
      label_ + " " + ProgressLine(counts_, std::chrono::steady_clock::now() - start_);
  if (erase_sequence_) {
    stream_ << "\r\033[K" << line;
  } else {
    const std::size_t columns = Columns(line);
    stream_ << '\r' << line << std::string(columns_drawn_ > columns ? columns_drawn_ - columns : 0, ' ');
    // Keeps the widest line so far: after lines of 70 and 50 columns, the next one is still padded
    // to 70.
    columns_drawn_ = std::max(columns_drawn_, columns);
  }
  stream_.flush();
  drawn_ = true;
}

// A second call, such as the destructor's after an explicit one, returns at once and adds no
// second newline.
void ProgressBar::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!drawn_) return;
  Draw();  // the last counts, then a fresh line for what follows
  stream_ << '\n';
  stream_.flush();
}

}  // namespace tidewell::cli
