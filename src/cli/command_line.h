// Reading tidewell-cli's command line: a subcommand, its options (long names,
// "--name VALUE" or "--name=VALUE") and its operands. Whatever does not fit
// the subcommand's description is a usage error, answered with exit status 2
// before anything runs.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tidewell::cli {

// The exit statuses scripts rely on.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitProblemsFound = 3;  // verify; check: the archive is damaged
// `check`: the workstation differs from what the restore would leave (its
// 1 never means a failure), and could not be checked at all.
inline constexpr int kExitDiffers = 1;
inline constexpr int kExitNotChecked = 4;
// `restore`: SketchUp runs (and did not close within --wait-for-sketchup),
// so nothing was changed; a fleet tool tries again later.
inline constexpr int kExitSketchUpRunning = 5;
// `check` and `restore`: the archive is not the one --sha256 names; nothing
// was changed.
inline constexpr int kExitDigestMismatch = 6;

struct OptionSyntax {
  std::string_view name;        // without "--"
  std::string_view value_name;  // empty for a switch
  std::string_view help;
  bool repeatable = false;      // may be given more than once (ParsedCommandLine::Values)
};

struct SubcommandSyntax {
  std::string_view name;
  std::string_view operands;  // as shown in the usage line ("ARCHIVE")
  std::size_t operand_count;  // exactly this many
  std::string_view summary;
  std::vector<OptionSyntax> options;         // besides the common ones
  std::vector<std::string_view> required;  // options that must be given
  std::string_view details;                // more help text, may be empty
  std::size_t optional_operands = 0;       // after those, up to this many more
};

// The options every subcommand takes.
std::span<const OptionSyntax> CommonOptions();

struct ParsedCommandLine {
  std::map<std::string, std::string, std::less<>> options;  // a switch maps to ""
  // Every value of a repeatable option, in order (`options` holds the first).
  std::map<std::string, std::vector<std::string>, std::less<>> repeated;
  std::vector<std::string> operands;
  bool help = false;

  bool Has(std::string_view name) const { return options.contains(name); }
  const std::string& Value(std::string_view name) const { return options.find(name)->second; }
  std::vector<std::string> Values(std::string_view name) const {
    const auto found = repeated.find(name);
    return found == repeated.end() ? std::vector<std::string>{} : found->second;
  }
};

// `arguments` are those after the subcommand's name. "--help" or "-h"
// anywhere asks for help and skips the other checks. "--" ends the options.
// Fails with the usage error's text.
Result<ParsedCommandLine> ParseCommandLine(const SubcommandSyntax& syntax,
                                           std::span<const std::string> arguments);

// The subcommand's help: usage line, summary, options, details.
std::string HelpText(const SubcommandSyntax& syntax);

}  // namespace tidewell::cli
