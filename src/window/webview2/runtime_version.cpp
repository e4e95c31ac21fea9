/*
 * Parses four-part version text strictly from left to right and compares the result with the
 * oldest usable runtime. Text that does not parse counts as unusable.
 */
#include "window/webview2/runtime_version.h"

namespace tidewell {

std::optional<RuntimeVersion> ParseRuntimeVersion(std::wstring_view text) {
  RuntimeVersion version{};
  for (std::size_t part = 0; part < version.size(); ++part) {
    if (part > 0) {
      if (!text.starts_with(L'.')) return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9') {
      // At most 999999999 gets through, which fits in 32 bits, so `value` cannot wrap.
      if (++digits > 9) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(text[digits - 1] - L'0');
    }
    if (digits == 0) return std::nullopt;
    version[part] = value;
    text.remove_prefix(digits);
  }
  if (!text.empty()) return std::nullopt;
  return version;
}

bool IsUsableRuntimeVersion(std::wstring_view version) {
  constexpr RuntimeVersion kOldestUsable = {86, 0, 616, 0};
  const auto parsed = ParseRuntimeVersion(version);
  return parsed && *parsed >= kOldestUsable;
}

}  // namespace tidewell
