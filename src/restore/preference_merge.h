// Writing an archive's preference blocks into the target version's own
// preference files.
//
// A restore never copies SketchUp's preference files. It loads the target's
// PrivatePreferences.json and SharedPreferences.json (leniently: SketchUp
// writes byte-order marks and trailing commas), replaces a few blocks with
// the archive's copies, and writes back only a document that a merge
// changed; an unchanged file keeps its bytes and its modification time.
// Everything else in the files survives, but a written file comes out in our
// own JSON form (sorted members, two-space indentation, no byte-order mark).
//
// Where a merge needs an object ("This Computer Only", "Windows Only",
// "Shared for All Computers", "Preferences") and the document holds some
// other value, that value is replaced by an empty object first: SketchUp
// itself only ever writes objects there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "environment/carried_parts.h"
#include "platform/file_system.h"
#include "restore/restore_plan.h"

namespace tidewell {

struct PreferenceDocument {
  std::filesystem::path file;
  Json content = Json::object();  // always an object
  bool changed = false;
  std::optional<std::string> original;  // the file's bytes; nothing when it did not exist
};

// The message prefixes of one kind of load ("读取 Private 失败: " and
// "解析 Private 失败: ", or the legacy restore's own).
struct PreferenceLoadMessages {
  std::string_view cannot_read;
  std::string_view cannot_parse;
};

// A missing file (links followed) is an empty document. A value that is not
// an object becomes an empty object, silently.
Result<PreferenceDocument> LoadPreferenceDocument(FileSystem& file_system,
                                                  const std::filesystem::path& file,
                                                  const PreferenceLoadMessages& messages);

// Each merge parses its subset text afresh with the lenient reading; an empty
// or unparsable text, or a subset without the block, changes nothing.

// "This Computer Only" of the private subset: "Extensions" replaced whole,
// every other section merged member by member. Only what a backup can hold
// is taken: "Extensions" and the language members of the other sections,
// never file locations, window placement or any other preference (those
// could make a later restore replace a folder of the archive's choosing).
// Marks the document changed whenever the subset has that block, even an
// empty one.
void MergeExtensionSettings(PreferenceDocument& private_document, std::string_view subset_text);
// "/Windows Only/Settings" replaced whole.
void MergeKeyboardShortcuts(PreferenceDocument& shared_document, std::string_view subset_text);
// The legacy archives' form: their shortcut document becomes the whole
// "/Windows Only/Settings".
void ReplaceShortcutSettings(PreferenceDocument& shared_document, const Json& settings);
// "/Shared for All Computers/Preferences" replaced whole.
void MergeSharedApplicationPreferences(PreferenceDocument& shared_document,
                                       std::string_view subset_text);

// Puts one carried block back into its file's document: from the archive's
// subset entry of that file, or for the default template from the name the
// manifest carried (nothing without one) into the target's templates folder.
void MergePreferenceBlock(const PreferenceBlock& block, PreferenceDocument& document,
                          std::string_view subset_text,
                          const std::optional<std::string>& default_template,
                          const VersionFolders& folders);

// "DefaultTemplate" followed by the version's last two characters (the whole
// version when it is shorter): "2024" gives DefaultTemplate24.
std::string DefaultTemplateKey(std::string_view version);

// Sets "/This Computer Only/Preferences/<DefaultTemplateKey>" to the
// template's path in `templates_folder` (spelled as SketchUp spells it, see
// SketchUpLocations::PathForPreferences), written with "/" separators.
void MergeDefaultTemplate(PreferenceDocument& private_document, std::string_view template_name,
                          std::string_view templates_folder, std::string_view version);

// The rewrite of a changed document; nothing for an unchanged one, which
// keeps its bytes. `failure_prefix` is put before the system's text. With
// `describe`, the step lists the preferences it changes.
std::optional<FileRewriteStep> PreferenceRewrite(const PreferenceDocument& document,
                                                 std::string_view failure_prefix,
                                                 bool describe = false);

// The preferences that differ between the file's bytes (read leniently;
// nothing or unreadable counts as empty) and the new document, sorted by
// key. An empty object counts as one value, so a block emptied or created
// empty shows too.
std::vector<PlannedPreferenceChange> DescribePreferenceChanges(
    const std::optional<std::string>& previous, const Json& content);

}  // namespace tidewell
