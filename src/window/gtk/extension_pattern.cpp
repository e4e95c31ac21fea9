/*
 * Builds the glob character by character, bracketing letters and glob characters.
 */
#include "window/gtk/extension_pattern.h"

namespace tidewell {

std::string ExtensionPattern(std::string_view extension) {
  if (extension.starts_with('.')) extension.remove_prefix(1);
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (const char c : extension) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      // Setting bit 0x20 lowers an ASCII letter: 'Q' (0x51) becomes 'q' (0x71), and subtracting 32
      // restores 'Q'.
      const char lower = static_cast<char>(c | 0x20);
      pattern += {'[', lower, static_cast<char>(lower - 32), ']'};
    } else if (c == '*' || c == '?' || c == '[') {
      pattern += {'[', c, ']'};
    } else {
      pattern += c;
    }
  }
  return pattern;
}

}  // namespace tidewell
