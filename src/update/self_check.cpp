/*
 * Builds the command line and the answer of a self-check and recognises such answers, with one
 * prefix shared by writer and reader.
 */
#include "update/self_check.h"

#include "base/path_text.h"

namespace tidewell {
namespace {

constexpr std::string_view kAnswerStart = "Quorvel SketchUp Tidewell ";

}  // namespace

std::vector<std::string> SelfCheckCommandLine(const std::filesystem::path& program) {
  return {PathToUtf8(program), std::string(kSelfCheckOption)};
}

std::string SelfCheckAnswer(std::string_view version) {
  return std::string(kAnswerStart) + std::string(version) + "\n";
}

bool IsSelfCheckAnswer(std::string_view output) {
  if (!output.starts_with(kAnswerStart) || !output.ends_with('\n')) return false;
  // The prefix ends in a space, not a line feed, so the two cannot overlap and this length never
  // wraps.
  const std::string_view version =
      output.substr(kAnswerStart.size(), output.size() - kAnswerStart.size() - 1);
  return !version.empty() && version.find_first_not_of("0123456789.") == std::string_view::npos;
}

}  // namespace tidewell
