/*
 * Boils the user's preference files down to the parts a backup keeps. ReadPreferencesStrictly
 * turns a file into a parsed document, or into nothing; the other functions work on documents
 * already parsed and find their sections by JSON Pointer. PrivatePreferenceSubset and
 * AddPreferenceBlock both rely on ExtensionSettings, so language settings are picked by one rule
 * in either file. SharedPreferenceSubset leaves the choice of sections to the table of carried
 * parts. No state is kept between calls, and only the reader and the template search touch the
 * file system.
 */
#include "archive/preference_subsets.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {
namespace {

// Compared exactly, case included, so a section named "recentfiles" is not excluded. "Extensions"
// is listed because ExtensionSettings has copied it whole by then; the language pass would
// otherwise replace it with its language members alone.
constexpr std::array<std::string_view, 5> kSectionsNeverTaken = {
    "Extensions", "File Locations", "RecentFiles", "MainWindow", "Workspace\\Trays"};

// A substring test on the lower-cased key: "UILang" and "Slanguage" both match, "Size" does not.
bool IsLanguageKey(std::string_view key) {
  const std::string lower = ToUnicodeLower(key);
  for (const std::string_view marker : {"lang", "locale", "language"}) {
    if (lower.find(marker) != std::string::npos) return true;
  }
  return false;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The last component of a Windows path, as SketchUp stores template paths:
// "\" and "/" both separate, a trailing separator is ignored, "." components
// are not names, and a drive ("C:") or the server and share of a UNC path
// ("\\server\share") are not file names either.
std::optional<std::string> FinalWindowsPathComponent(std::string_view path) {
  std::size_t start = 0;
  // Skipping only the two drive characters lets the drive-relative "C:A.skp" still give "A.skp",
  // while "C:\" leaves no component at all.
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    start = 2;
  }
  const bool unc = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  std::vector<std::string_view> components;
  while (start < path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  // "\\server\A.skp" has just a server and a share, so nothing remains and there is no name. The
  // min keeps the erase in range when fewer than two components exist.
  if (unc) {
    components.erase(components.begin(),
                     components.begin() + std::min<std::size_t>(2, components.size()));
  }
  // A final ".." points at a parent folder and is not resolved. Earlier ones do not matter, since
  // only the last component is used.
  if (components.empty() || components.back() == "..") return std::nullopt;
  return std::string(components.back());
}

}  // namespace

Result<std::optional<Json>> ReadPreferencesStrictly(FileSystem& file_system,
                                                    const std::filesystem::path& path) {
  const auto too_large = [&](const Error& error) {
    return error.Prefixed(std::string(kPreferencesTooLargeText) +
                          ReplaceInvalidUtf8(PathToUtf8(path)) + ": ");
  };
  // Measured before it is read, so a file beyond the limit never fills memory.
  if (auto status = file_system.StatusOf(path, LinkHandling::kFollow);
      status.ok() && status->kind == EntryKind::kFile &&
      status->size > kOwnFileJsonLimits.text_size) {
    return too_large(Error{"JSON text larger than " +
                               std::to_string(kOwnFileJsonLimits.text_size / (1024 * 1024)) +
                               " MiB",
                           ErrorKind::kRefused});
  }
  auto text = file_system.ReadWholeFile(path);
  // An empty optional inside a successful result: the caller can tell "nothing to take" from the
  // error that stops the backup.
  if (!text.ok() || !IsValidUtf8(*text)) return std::optional<Json>();
  auto document = ParseJson(*text, kOwnFileJsonLimits);
  if (!document.ok()) {
    // kRefused marks a document beyond the limits, which must fail; other parse errors mean the
    // text is not standard JSON and count as no file.
    if (document.kind() == ErrorKind::kRefused) return too_large(document.error());
    return std::optional<Json>();
  }
  return std::optional<Json>(std::move(*document));
}

std::optional<std::string> FindDefaultTemplateName(FileSystem& file_system,
                                                   const Json& private_preferences,
                                                   const std::filesystem::path& templates_folder) {
  return FindDefaultTemplateName(file_system, private_preferences,
                                 "/This Computer Only/Preferences", templates_folder);
}

std::optional<std::string> FindDefaultTemplateName(FileSystem& file_system,
                                                   const Json& private_preferences,
                                                   std::string_view place,
                                                   const std::filesystem::path& templates_folder) {
  const Json* preferences = FindJsonPointer(private_preferences, place);
  if (preferences == nullptr || !preferences->is_object()) return std::nullopt;
  // Overwritten by each hit instead of returned at the first, so the last key wins. Keys compare
  // as text: "DefaultTemplate9" comes after "DefaultTemplate26".
  std::optional<std::string> found;
  for (const auto& [key, value] : preferences->items()) {  // ascending key order
    if (!key.starts_with("DefaultTemplate") || !value.is_string()) continue;
    const auto name = FinalWindowsPathComponent(value.get_ref<const std::string&>());
    // A NUL would cut the name short when the system looks it up.
    if (!name || name->find('\0') != std::string::npos) continue;
    // The name is UTF-8: joined as a plain string, Windows would read it in
    // the ANSI code page and never find a Chinese name.
    if (file_system.KindOf(templates_folder / PathFromUtf8(*name)) == EntryKind::kFile) {
      found = ReplaceInvalidUtf8(*name);
    }
  }
  return found;
}

namespace {

// "Extensions" and the language members of the other sections of `source`.
Json ExtensionSettings(const Json* source) {
  // Starts as an object so that a null or non-object source gives {} and not null.
  Json block = Json::object();
  if (source != nullptr && source->is_object()) {
    // Copied whatever its kind, an array included.
    if (const auto extensions = source->find("Extensions"); extensions != source->end()) {
      block["Extensions"] = *extensions;
    }
    for (const auto& [section, members] : source->items()) {
      // Only members of sections count: a "Language" string directly under `source` is skipped
      // although its key matches.
      if (!members.is_object()) continue;
      if (std::find(kSectionsNeverTaken.begin(), kSectionsNeverTaken.end(), section) !=
          kSectionsNeverTaken.end()) {
        continue;
      }
      Json languages = Json::object();
      for (const auto& [key, value] : members.items()) {
        if (IsLanguageKey(key)) languages[key] = value;
      }
      // A section without language members leaves no empty object behind.
      if (!languages.empty()) block[section] = std::move(languages);
    }
  }
  return block;
}

}  // namespace

Json PrivatePreferenceSubset(const Json& private_preferences) {
  const Json* source = private_preferences.is_object()
                           ? FindJsonPointer(private_preferences, "/This Computer Only")
                           : nullptr;
  return Json{{"This Computer Only", ExtensionSettings(source)}};
}

Json SharedPreferenceSubset(const Json& shared_preferences, bool shortcuts, bool environment) {
  const PartSelection parts{false, shortcuts, environment};
  Json subset = Json::object();
  for (const PreferenceBlock& block : BuiltInCarriedParts().blocks) {
    // The table also describes blocks of other files; the file test keeps those out of this
    // subset.
    if (block.file == PreferenceFile::kShared && parts.Has(block.part)) {
      AddPreferenceBlock(block, shared_preferences, subset);
    }
  }
  return subset;
}

void AddPreferenceBlock(const PreferenceBlock& block, const Json& preferences, Json& subset) {
  const Json::json_pointer place{std::string(block.place)};
  switch (block.form) {
    case BlockForm::kWholeBlock:
      // Assigning through the pointer creates missing parents, so "/Windows Only/Settings" also
      // makes "Windows Only". The look-up comes first, so an absent block leaves no trace in
      // `subset`.
      if (const Json* value = FindJsonPointer(preferences, block.place)) subset[place] = *value;
      break;
    case BlockForm::kExtensionSettings:
      // Present, possibly empty, whenever the file reads.
      subset[place] = ExtensionSettings(
          preferences.is_object() ? FindJsonPointer(preferences, block.place) : nullptr);
      break;
    case BlockForm::kDefaultTemplate:
      break;
  }
}

}  // namespace tidewell
