// How a subcommand answers: text for people on standard output, or with
// --json one JSON document on standard output; failures always on standard
// error as text (and with --json also as {"error": TEXT} on standard
// output, so a script that reads the JSON always gets a document).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/json.h"
#include "cli/command_line.h"
#include "cli/progress_bar.h"

namespace tidewell::cli {

class CliOutput {
 public:
  explicit CliOutput(const ParsedCommandLine& command_line);

  bool json() const { return json_; }
  // A line of text for people; nothing in JSON mode.
  void Line(std::string_view text) const;
  // The JSON result; only in JSON mode.
  void Result(const Json& value) const;
  // Reports the failure and answers kExitFailure.
  int Failure(std::string_view message) const;
  // Reports a usage error found after parsing and answers kExitUsage.
  int UsageFailure(std::string_view message) const;

  // A progress bar labelled `label` when one is wanted (--progress, or
  // standard error is a terminal and --no-progress is absent), else null.
  std::unique_ptr<ProgressBar> MakeProgressBar(std::string label) const;

 private:
  bool json_;
  bool progress_;
};

}  // namespace tidewell::cli
