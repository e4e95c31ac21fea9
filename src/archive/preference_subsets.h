// What a backup takes out of SketchUp's two preference files.
//
// A backup does not copy PrivatePreferences.json and SharedPreferences.json
// whole. It keeps the name of the default template (for the manifest), a
// private subset (the Extensions block of "This Computer Only" and every
// language or locale member of its other sections) and a shared subset
// (SketchUp's Windows settings block, which holds the keyboard shortcuts, and
// its shared application preferences). The restore merges the subsets back
// member by member, so their shapes are exact.
//
// The source files are read strictly: a file that is missing, unreadable, not
// UTF-8 or not standard JSON (a byte-order mark or a trailing comma included)
// yields nothing, and the backup goes on without it. They are the user's own
// files, read within limits that fit real ones (kOwnFileJsonLimits); a file
// beyond even those fails the backup rather than go missing from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/json.h"
#include "environment/carried_parts.h"
#include "platform/file_system.h"

namespace tidewell {

inline constexpr char kPreferencesTooLargeText[] = "偏好设置文件过大，无法备份: ";

// The parsed file, or nothing for any problem but one: a file beyond the
// limits fails with kPreferencesTooLargeText, its path and the limit.
Result<std::optional<Json>> ReadPreferencesStrictly(FileSystem& file_system,
                                                    const std::filesystem::path& path);

// The bare file name of the default template: among the string members of
// "/This Computer Only/Preferences" whose keys begin with "DefaultTemplate",
// the last in key order whose final path component names a regular file
// directly inside `templates_folder`.
std::optional<std::string> FindDefaultTemplateName(FileSystem& file_system,
                                                   const Json& private_preferences,
                                                   const std::filesystem::path& templates_folder);
// The same among the members at `place`.
std::optional<std::string> FindDefaultTemplateName(FileSystem& file_system,
                                                   const Json& private_preferences,
                                                   std::string_view place,
                                                   const std::filesystem::path& templates_folder);

// {"This Computer Only": {...}}, present even when empty.
Json PrivatePreferenceSubset(const Json& private_preferences);

// At most "Windows Only"/"Settings" (with shortcuts) and "Shared for All
// Computers"/"Preferences" (with the environment); possibly the empty object.
Json SharedPreferenceSubset(const Json& shared_preferences, bool shortcuts, bool environment);

// Puts what `block` takes from `preferences` into `subset` (an object) at
// the block's place; nothing when the file lacks the block. Blocks carried
// in the manifest (the default template) add nothing here.
void AddPreferenceBlock(const PreferenceBlock& block, const Json& preferences, Json& subset);

}  // namespace tidewell
