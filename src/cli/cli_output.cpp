#include "cli/cli_output.h"

#include <cstdio>
#include <iostream>

#include "cli/console.h"

namespace tidewell::cli {
namespace {

// Text from an archive or a preference file can hold control characters that
// a terminal would obey (clearing the screen, moving the cursor, changing the
// title): they are shown as \xNN instead. Line breaks stay.
std::string Printable(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // C1 controls are U+0080..U+009F: 0xC2 followed by 0x80..0x9F in UTF-8.
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x",
                    c1 ? static_cast<unsigned char>(text[++i]) : byte);
      shown += escaped;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace

CliOutput::CliOutput(const ParsedCommandLine& command_line)
    : json_(command_line.Has("json")),
      progress_(command_line.Has("progress") ||
                (!command_line.Has("no-progress") &&
                                  StandardErrorRedraw() != LineRedraw::kNotATerminal)) {}

void CliOutput::Line(std::string_view text) const {
  if (!json_) std::cout << Printable(text) << "\n";
}

void CliOutput::Result(const Json& value) const {
  if (json_) std::cout << CanonicalJsonText(value) << std::endl;
}

int CliOutput::Failure(std::string_view message) const {
  std::cout.flush();
  std::cerr << "错误: " << Printable(message) << std::endl;
  if (json_) std::cout << CompactJsonText(Json{{"error", std::string(message)}}) << std::endl;
  return kExitFailure;
}

int CliOutput::UsageFailure(std::string_view message) const {
  std::cerr << "用法错误: " << Printable(message) << std::endl;
  return kExitUsage;
}

std::unique_ptr<ProgressBar> CliOutput::MakeProgressBar(std::string label) const {
  if (!progress_) return nullptr;
  return std::make_unique<ProgressBar>(
      std::cerr, std::move(label), StandardErrorRedraw() != LineRedraw::kCarriageReturn);
}

}  // namespace tidewell::cli
