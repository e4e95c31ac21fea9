// How an archive entry's stored name becomes a relative path that can never
// leave the folder it is joined to.
//
// The name is read as UTF-8 whatever its encoding flag says (invalid bytes
// become U+FFFD) and split at both "/" and "\", the way Windows reads a path.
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
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

struct EntryPath {
  std::vector<std::string> components;  // never empty, never ".", ".." or ""
  bool is_directory = false;            // the stored name ended with "/"

  // The components joined by "/".
  std::string Text() const;
  // `folder` joined with every component.
  std::filesystem::path Below(const std::filesystem::path& folder) const;
};

// Nothing when the entry is to be skipped.
std::optional<EntryPath> ParseEntryPath(std::string_view stored_name);

}  // namespace tidewell
