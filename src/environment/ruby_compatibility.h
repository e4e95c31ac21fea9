// Whether an extension can load in a SketchUp release: each release embeds
// one Ruby, and a compiled part (`.so`, `.bundle`, `.dll`) loads only in the
// Ruby it was built for. Plain Ruby files are taken to load anywhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "environment/extension_inventory.h"

namespace tidewell {

// The Ruby ("3.2") that SketchUp `sketchup_version` ("2024") embeds, or
// nothing for a release the table does not know.
std::optional<std::string> EmbeddedRubyOf(std::string_view sketchup_version);

enum class Fit {
  kFits,        // loads as far as can be told from its files
  kMayNotLoad,  // compiled only for other Rubies than the target's
  kUnknown,     // compiled for a Ruby its files do not tell, or an unknown release
};

struct Compatibility {
  Fit fit = Fit::kUnknown;
  std::string text;  // for people: "兼容", "为 Ruby 2.7 编译，SketchUp 2024 使用 Ruby 3.2：可能无法加载"
};

Compatibility CompatibilityOf(const ExtensionItem& item, std::string_view target_version);

// The verdict's key in JSON output: "fits", "may_not_load", "unknown".
std::string_view FitKey(Fit fit);

}  // namespace tidewell
