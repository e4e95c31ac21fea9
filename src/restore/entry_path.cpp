#include "restore/entry_path.h"

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Splits at every separator, keeping empty pieces (their position matters
// while a prefix is being read).
std::vector<std::string_view> SplitAtSeparators(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// How many leading pieces a prefix that starts with two separators covers:
// "\\?\UNC\server\share" and "\\?\C:" / "\\?\anything" (verbatim),
// "\\.\device", or "\\server\share".
std::size_t PrefixPieces(const std::vector<std::string_view>& pieces) {
  if (pieces.empty()) return 0;
  if (pieces[0] == "?" && pieces.size() > 1 && ToAsciiLower(pieces[1]) == "unc") return 4;
  return 2;
}

// Windows drops trailing dots and blanks from a name ("a." opens "a").
std::string_view WithoutTrailingDotsAndBlanks(std::string_view piece) {
  while (!piece.empty() && (piece.back() == '.' || piece.back() == ' ')) piece.remove_suffix(1);
  return piece;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9, with any extension: Windows opens
// the device instead of a file of that name, in every folder.
bool IsReservedDeviceName(std::string_view piece) {
  std::string base = ToAsciiLower(piece.substr(0, piece.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string EntryPath::Text() const {
  std::string text;
  for (const std::string& component : components) {
    if (!text.empty()) text += '/';
    text += component;
  }
  return text;
}

std::filesystem::path EntryPath::Below(const std::filesystem::path& folder) const {
  std::filesystem::path path = folder;
  for (const std::string& component : components) path /= PathFromUtf8(component);
  return path;
}

std::optional<EntryPath> ParseEntryPath(std::string_view stored_name) {
  const std::string name = ReplaceInvalidUtf8(stored_name);
  if (name.find('\0') != std::string::npos) return std::nullopt;

  EntryPath path;
  path.is_directory = name.ends_with('/');

  std::string_view rest = name;
  std::size_t skip = 0;
  if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    rest.remove_prefix(2);
    skip = PrefixPieces(SplitAtSeparators(rest));
  } else if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    rest.remove_prefix(2);
  }

  const std::vector<std::string_view> pieces = SplitAtSeparators(rest);
  for (std::size_t i = skip; i < pieces.size(); ++i) {
    if (pieces[i] == "..") {
      if (!path.components.empty()) path.components.pop_back();
      continue;
    }
    // Read as Windows reads it, so every system restores the same names.
    const std::string_view piece = WithoutTrailingDotsAndBlanks(pieces[i]);
    if (piece.empty()) continue;
    // A colon names a drive ("c:x" leaves the folder) or an alternate data
    // stream; neither can be a file in the folder.
    if (piece.find(':') != std::string_view::npos || IsReservedDeviceName(piece)) {
      return std::nullopt;
    }
    path.components.emplace_back(piece);
  }
  if (path.components.empty()) return std::nullopt;
  return path;
}

}  // namespace tidewell
