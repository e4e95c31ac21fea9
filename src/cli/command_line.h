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
inline constexpr int kExitProblemsFound = 3;

struct OptionSyntax {
  std::string_view name;        // without "--"
  std::string_view value_name;  // empty for a switch
  std::string_view help;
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
  std::vector<std::string> operands;
  bool help = false;

  bool Has(std::string_view name) const { return options.contains(name); }
  const std::string& Value(std::string_view name) const { return options.find(name)->second; }
};

// `arguments` are those after the subcommand's name. "--help" or "-h"
// anywhere asks for help and skips the other checks. "--" ends the options.
// Fails with the usage error's text.
Result<ParsedCommandLine> ParseCommandLine(const SubcommandSyntax& syntax,
                                           std::span<const std::string> arguments);

// The subcommand's help: usage line, summary, options, details.
std::string HelpText(const SubcommandSyntax& syntax);

}  // namespace tidewell::cli
