// The extensions SketchUp installs itself into Plugins. They are never
// counted as the user's and never archived.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace tidewell {

inline constexpr std::array<std::string_view, 10> kBuiltInExtensions = {
    "su_sandbox",          "su_assistant",       "su_diffusion",
    "su_dynamiccomponents", "su_trimble_connect", "su_pcp",
    "su_extension_migrator", "su_revit_importer_installer", "habitat_site_context",
    "habitat_analysis_hub"};

// True when one path component, lower-cased, is a built-in extension's name
// or starts with that name followed by "." ("SU_Sandbox.RBE" matches,
// "su_sandbox_extra.rb" does not). Components that are not valid UTF-8 never
// match.
bool IsBuiltInExtensionName(std::string_view component);

// True when any component of `path` passes the name test above.
bool PathHasBuiltInComponent(const std::filesystem::path& path);

}  // namespace tidewell
