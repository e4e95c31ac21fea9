// What the entry path rule promises for any stored name: a usable name
// becomes plain components that, joined to a folder, stay inside it.
#pragma once

#include <string_view>

#include "fuzz_check.h"
#include "restore/entry_path.h"

namespace tidewell::fuzz {

inline void CheckEntryPathRule(std::string_view stored_name) {
  const auto entry = ParseEntryPath(stored_name);
  if (!entry) return;
  FUZZ_CHECK(!entry->components.empty());
  for (const std::string& component : entry->components) {
    FUZZ_CHECK(!component.empty() && component != "." && component != "..");
    FUZZ_CHECK(component.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos);
  }
  const std::filesystem::path folder = "/target";
  const std::filesystem::path joined = entry->Below(folder).lexically_normal();
  const auto relative = joined.lexically_relative(folder);
  FUZZ_CHECK(!relative.empty() && *relative.begin() != "..");
  FUZZ_CHECK(std::distance(relative.begin(), relative.end()) ==
             static_cast<std::ptrdiff_t>(entry->components.size()));
}

}  // namespace tidewell::fuzz
