// How an archive entry's stored name becomes a relative path that can never
// leave the folder it is joined to.
//
// The name comes as text (ZipArchive::EntryName: UTF-8, or GBK decoded) and
// is split at both "/" and "\", the way Windows reads a path; a trailing
// separator of either kind marks a folder.
// Empty and "." components, a leading root, a drive ("C:"), a UNC prefix
// ("\\server\share") and the verbatim and device prefixes ("\\?\...",
// "\\.\...") are dropped; ".." removes the last kept component and is itself
// dropped. Trailing dots and blanks of a component are dropped, as Windows
// does. Names with a NUL byte, a colon inside a component (a drive or an
// alternate data stream), a reserved device name (CON, NUL, COM1, LPT1…,
// with any extension), and names that keep nothing, are unusable.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "environment/carried_parts.h"
#include "restore/zip_reader.h"

namespace tidewell {

struct EntryPath {
  std::vector<std::string> components;  // never empty, never ".", ".." or ""
  bool is_directory = false;            // the name ended with "/" or "\"

  // The components joined by "/".
  std::string Text() const;
  // `folder` joined with every component.
  std::filesystem::path Below(const std::filesystem::path& folder) const;
};

// Nothing when the entry is to be skipped. Bytes that are not UTF-8 become
// U+FFFD.
std::optional<EntryPath> ParseEntryPath(std::string_view name);

// What the rule above does to a name, for the people who must know: nothing
// when it keeps the name as it is (a trailing separator and "\" read as "/"
// aside), otherwise a sentence saying that the entry is not written and why
// (a reserved device name, a colon, nothing usable) or where it is written
// instead.
std::optional<std::string> EntryNameProblem(std::string_view name);

// Checks, before anything is written, that the entries of the given trees
// land on distinct paths: two files on the same path, or a file where another
// entry needs a folder, would silently overwrite one another. With
// `fold_case` names are compared without regard to case, as Windows finds
// files (and any folder whose file system folds case); without, exactly, as
// a case-sensitive folder holds them. Fails with a message naming both
// entries. Entries the rule skips, and entries outside
// the trees (never written), are not looked at. The trees are the archive's
// top folders a restore writes out, v2 and legacy archives together.
Status CheckEntriesLandApart(
    const ZipArchive& archive,
    std::span<const std::string_view> trees = RestoredTreePrefixes(BuiltInCarriedParts()),
    bool fold_case = true);

}  // namespace tidewell
