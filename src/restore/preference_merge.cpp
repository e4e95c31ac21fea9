#include "restore/preference_merge.h"

#include <algorithm>
#include <map>

#include "archive/preference_subsets.h"
#include "base/unicode_text.h"

namespace tidewell {
namespace {

// The member `key` of `parent` as an object, created (or put in place of a
// value of another type) when needed. `parent` must be an object.
Json& ObjectMember(Json& parent, const std::string& key) {
  Json& member = parent[key];
  if (!member.is_object()) member = Json::object();
  return member;
}

std::optional<Json> ParseSubset(std::string_view subset_text) {
  if (subset_text.empty()) return std::nullopt;
  auto subset = ParseLenientPreferences(subset_text);
  if (!subset.ok()) return std::nullopt;
  return std::move(*subset);
}

// The object at `pointer` in `document` (an object), each member on the way
// created or made an object.
Json& ObjectAt(Json& document, const Json::json_pointer& pointer) {
  if (pointer.empty()) return document;
  return ObjectMember(ObjectAt(document, pointer.parent_pointer()), pointer.back());
}

// Replaces the value at `place` (a JSON pointer below the root) of the
// document with the subset's value there.
void ReplaceBlock(PreferenceDocument& document, std::string_view subset_text,
                  std::string_view place) {
  const auto subset = ParseSubset(subset_text);
  if (!subset) return;
  const Json* block = FindJsonPointer(*subset, place);
  if (block == nullptr) return;
  const Json::json_pointer pointer{std::string(place)};
  ObjectAt(document.content, pointer.parent_pointer())[pointer.back()] = *block;
  document.changed = true;
}

}  // namespace

Result<PreferenceDocument> LoadPreferenceDocument(FileSystem& file_system,
                                                  const std::filesystem::path& file,
                                                  const PreferenceLoadMessages& messages) {
  PreferenceDocument document;
  document.file = file;
  auto text = file_system.ReadWholeFile(file);
  if (!text.ok() && text.kind() == ErrorKind::kNotFound) return document;
  if (!text.ok()) return std::move(text).error().Prefixed(messages.cannot_read);
  if (!IsValidUtf8(*text)) {
    return Error{std::string(messages.cannot_read) + "文件内容不是有效的 UTF-8 文本"};
  }
  auto parsed = ParseLenientPreferences(*text, kOwnFileJsonLimits);
  if (!parsed.ok()) return Error{std::string(messages.cannot_parse) + parsed.message()};
  if (parsed->is_object()) document.content = std::move(*parsed);
  document.original = std::move(*text);
  return document;
}

void MergeExtensionSettings(PreferenceDocument& private_document, std::string_view subset_text) {
  const auto subset = ParseSubset(subset_text);
  if (!subset || !subset->is_object()) return;
  if (const auto block = subset->find("This Computer Only");
      block == subset->end() || !block->is_object()) {
    return;
  }
  // The backup's own extraction, run on the archive's subset, leaves exactly
  // what a backup can contain.
  const Json allowed = PrivatePreferenceSubset(*subset);
  const Json* block = &allowed.at("This Computer Only");

  Json& target = ObjectMember(private_document.content, "This Computer Only");
  for (const auto& [key, value] : block->items()) {
    if (key == "Extensions") {
      target[key] = value;
      continue;
    }
    // A section holds only the language members the backup kept: they are
    // written into the target's section, whose other members stay.
    auto section = target.find(key);
    if (section != target.end() && section->is_object()) {
      if (value.is_object()) {
        for (const auto& [member, member_value] : value.items()) (*section)[member] = member_value;
      }
    } else {
      target[key] = value;
    }
  }
  private_document.changed = true;
}

void MergeKeyboardShortcuts(PreferenceDocument& shared_document, std::string_view subset_text) {
  ReplaceBlock(shared_document, subset_text, "/Windows Only/Settings");
}

void ReplaceShortcutSettings(PreferenceDocument& shared_document, const Json& settings) {
  ObjectMember(shared_document.content, "Windows Only")["Settings"] = settings;
  shared_document.changed = true;
}

void MergeSharedApplicationPreferences(PreferenceDocument& shared_document,
                                       std::string_view subset_text) {
  ReplaceBlock(shared_document, subset_text, "/Shared for All Computers/Preferences");
}

void MergePreferenceBlock(const PreferenceBlock& block, PreferenceDocument& document,
                          std::string_view subset_text,
                          const std::optional<std::string>& default_template,
                          const VersionFolders& folders) {
  switch (block.form) {
    case BlockForm::kWholeBlock:
      ReplaceBlock(document, subset_text, block.place);
      break;
    case BlockForm::kExtensionSettings:
      MergeExtensionSettings(document, subset_text);
      break;
    case BlockForm::kDefaultTemplate:
      if (default_template) {
        MergeDefaultTemplate(document, *default_template,
                             folders.locations().PathForPreferences(folders.item_folders().templates),
                             folders.version());
      }
      break;
  }
}

std::string DefaultTemplateKey(std::string_view version) {
  // Two characters back from the end; in text that is not valid UTF-8 the
  // bytes count as characters.
  std::size_t start = version.size();
  const bool valid = IsValidUtf8(version);
  for (int characters = 0; characters < 2 && start > 0; ++characters) {
    --start;
    while (valid && start > 0 && (static_cast<unsigned char>(version[start]) & 0xC0) == 0x80) {
      --start;
    }
  }
  return "DefaultTemplate" + std::string(version.substr(start));
}

void MergeDefaultTemplate(PreferenceDocument& private_document, std::string_view template_name,
                          std::string_view templates_folder, std::string_view version) {
  // Joined as text: a name that looks absolute must not replace the folder.
  std::string path = ReplaceInvalidUtf8(templates_folder);
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += ReplaceInvalidUtf8(template_name);
  std::replace(path.begin(), path.end(), '\\', '/');
  Json& block = ObjectMember(private_document.content, "This Computer Only");
  ObjectMember(block, "Preferences")[DefaultTemplateKey(version)] = path;
  private_document.changed = true;
}

namespace {

// A member name as one JSON pointer token.
std::string PointerToken(const std::string& key) {
  std::string token;
  for (const char c : key) {
    if (c == '~') {
      token += "~0";
    } else if (c == '/') {
      token += "~1";
    } else {
      token += c;
    }
  }
  return token;
}

// Every value below `value` that is not a non-empty object, by JSON pointer;
// arrays count as one value.
void FlattenPreferences(const Json& value, const std::string& pointer,
                        std::map<std::string, std::string>& leaves) {
  if (!value.is_object() || value.empty()) {
    leaves[pointer] = CompactJsonText(value);
    return;
  }
  for (const auto& [key, member] : value.items()) {
    FlattenPreferences(member, pointer + "/" + PointerToken(key), leaves);
  }
}

}  // namespace

std::vector<PlannedPreferenceChange> DescribePreferenceChanges(
    const std::optional<std::string>& previous, const Json& content) {
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
  // Read the way the restore read it: what did not parse counted as empty.
  if (previous) {
    if (auto parsed = ParseLenientPreferences(*previous, kOwnFileJsonLimits);
        parsed.ok() && parsed->is_object()) {
      FlattenPreferences(*parsed, "", before);
    }
  }
  FlattenPreferences(content, "", after);
  before.erase("");
  after.erase("");
  std::vector<PlannedPreferenceChange> changes;
  for (const auto& [key, value] : after) {
    const auto old = before.find(key);
    if (old == before.end()) {
      changes.push_back({key, std::nullopt, value});
    } else if (old->second != value) {
      changes.push_back({key, old->second, value});
    }
  }
  for (const auto& [key, value] : before) {
    if (!after.contains(key)) changes.push_back({key, value, std::nullopt});
  }
  std::sort(changes.begin(), changes.end(),
            [](const PlannedPreferenceChange& a, const PlannedPreferenceChange& b) {
              return a.key < b.key;
            });
  return changes;
}

std::optional<FileRewriteStep> PreferenceRewrite(const PreferenceDocument& document,
                                                 std::string_view failure_prefix, bool describe) {
  if (!document.changed) return std::nullopt;
  FileRewriteStep step{document.file,
                       CanonicalJsonText(document.content),
                       document.original,
                       std::string(failure_prefix),
                       {}};
  if (describe) step.changes = DescribePreferenceChanges(document.original, document.content);
  return step;
}

}  // namespace tidewell
