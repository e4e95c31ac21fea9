// The few Unicode operations the program needs on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

bool IsValidUtf8(std::string_view text);

// Every invalid UTF-8 sequence replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

// Full Unicode lower-casing of valid UTF-8 text (a character may become
// several, as U+0130 does). Invalid sequences are copied unchanged.
std::string ToUnicodeLower(std::string_view text);

// ASCII-only lower-casing, for names that are ASCII by definition.
std::string ToAsciiLower(std::string_view text);

}  // namespace tidewell
