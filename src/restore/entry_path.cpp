#include "restore/entry_path.h"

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
  for (const std::string& component : components) path /= std::filesystem::path(component);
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
    const std::string_view piece = pieces[i];
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!path.components.empty()) path.components.pop_back();
      continue;
    }
    path.components.emplace_back(piece);
  }
  if (path.components.empty()) return std::nullopt;
  return path;
}

}  // namespace tidewell
