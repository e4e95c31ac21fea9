/*
 * Splits both versions at their dots, reads the parts as numbers and lets the first unequal pair
 * decide. The parts are views into the caller's text, so nothing is copied.
 */
#include "update/version_compare.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace tidewell {
namespace {

std::vector<std::string_view> DottedParts(std::string_view version) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t dot = version.find('.');
    // Without a further dot, substr(0, npos) takes the whole rest, so even an empty version yields
    // one (empty) part.
    parts.push_back(version.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    version.remove_prefix(dot + 1);
  }
}

}  // namespace

std::uint32_t VersionPartNumber(std::string_view part) {
  if (part.starts_with('+')) part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t number = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays below 2^36 and cannot wrap, however long
    // the part is.
    if (number > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(number);
}

bool IsNewerVersion(std::string_view online, std::string_view own) {
  const auto online_parts = DottedParts(online);
  const auto own_parts = DottedParts(own);
  const std::size_t positions = std::max(online_parts.size(), own_parts.size());
  for (std::size_t i = 0; i < positions; ++i) {
    const std::uint32_t online_number =
        i < online_parts.size() ? VersionPartNumber(online_parts[i]) : 0;
    const std::uint32_t own_number = i < own_parts.size() ? VersionPartNumber(own_parts[i]) : 0;
    // For 0.5.10 against 0.5.7, 0 and 5 tie, then 10 > 7 returns true.
    if (online_number != own_number) return online_number > own_number;
  }
  return false;
}

}  // namespace tidewell
