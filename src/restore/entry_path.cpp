#include "restore/entry_path.h"

#include <algorithm>
#include <unordered_map>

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

std::optional<EntryPath> ParseEntryPath(std::string_view text) {
  const std::string name = ReplaceInvalidUtf8(text);
  if (name.find('\0') != std::string::npos) return std::nullopt;

  EntryPath path;
  path.is_directory = !name.empty() && IsSeparator(name.back());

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

std::optional<std::string> EntryNameProblem(std::string_view text) {
  const std::string name = ReplaceInvalidUtf8(text);
  const auto entry = ParseEntryPath(name);
  const std::vector<std::string_view> pieces = SplitAtSeparators(name);
  if (!entry) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string_view piece = WithoutTrailingDotsAndBlanks(pieces[i]);
      if (piece.empty()) continue;
      if (IsReservedDeviceName(piece)) {
        return "名称中的 " + std::string(piece) +
               " 是 Windows 的保留设备名，SketchUp 无法读取这样的文件，恢复时不会写入";
      }
      const bool drive = i == 0 && piece.size() == 2 && IsAsciiLetter(piece[0]);
      if (!drive && piece.find(':') != std::string_view::npos) {
        return "名称中的 " + std::string(piece) + " 含冒号，Windows 中不能作为文件名，恢复时不会写入";
      }
    }
    return "名称无法作为路径使用（空名称、只有分隔符或含 NUL），恢复时不会写入";
  }
  std::string plain = name;
  std::replace(plain.begin(), plain.end(), '\\', '/');
  while (plain.ends_with('/')) plain.pop_back();
  if (plain == entry->Text()) return std::nullopt;
  for (const std::string_view piece : pieces) {
    if (piece != "." && piece != ".." && !piece.empty() &&
        WithoutTrailingDotsAndBlanks(piece).size() != piece.size()) {
      return "名称末尾的点或空格在 Windows 中会被去掉，恢复时写为 " + entry->Text();
    }
  }
  return "名称含 \"..\"、盘符、根路径或空的部分，恢复时只会写到 " + entry->Text();
}

Status CheckEntriesLandApart(const ZipArchive& archive, std::span<const std::string_view> trees,
                             bool fold_case) {
  // The paths as a tree kept flat (a node per folder or file, found by its
  // parent and its name), so a name of thousands of components costs its
  // length and nothing walks the tree recursively.
  struct Node {
    std::uint64_t first_entry;               // the entry that brought it in
    std::optional<std::uint64_t> file_entry;  // set when an entry is a file here
    bool is_folder = false;
  };
  std::vector<Node> nodes(1, Node{0, std::nullopt, true});  // the root
  std::unordered_map<std::string, std::size_t> children;    // "<parent>\0<name>" -> node
  const auto conflict = [&](std::uint64_t first, std::uint64_t second) {
    return Error{"档案中有两个条目写入同一位置: " + archive.EntryName(first) + " 与 " +
                 archive.EntryName(second)};
  };

  // Entries of one folder usually follow each other: the folders of the
  // entry before (the names exactly as given, and their nodes) are taken
  // over without a look-up. Nothing changed at those nodes since.
  std::vector<std::string> last_folders;
  std::vector<std::size_t> last_folder_nodes;

  const std::uint64_t count = archive.EntryCount();
  for (std::uint64_t index = 0; index < count; ++index) {
    const auto entry = ParseEntryPath(archive.EntryName(index));
    if (!entry || std::find(trees.begin(), trees.end(), entry->components.front()) == trees.end()) {
      continue;
    }
    const std::size_t folder_steps = entry->components.size() - (entry->is_directory ? 0 : 1);
    std::size_t shared = 0;
    while (shared < folder_steps && shared < last_folders.size() &&
           last_folders[shared] == entry->components[shared]) {
      ++shared;
    }
    last_folders.resize(shared);
    last_folder_nodes.resize(shared);
    std::size_t at = shared == 0 ? 0 : last_folder_nodes.back();
    for (std::size_t i = shared; i < entry->components.size(); ++i) {
      const bool last = i + 1 == entry->components.size();
      const bool folder = !last || entry->is_directory;
      std::string key = std::to_string(at);
      key += '\0';
      // Windows finds a file by its name without regard to case.
      key += fold_case ? ToUnicodeLower(entry->components[i]) : entry->components[i];
      const auto [child, added] = children.try_emplace(std::move(key), nodes.size());
      if (added) nodes.push_back(Node{index, std::nullopt, false});
      at = child->second;
      Node& node = nodes[at];
      if (node.file_entry) return conflict(*node.file_entry, index);
      if (folder) {
        node.is_folder = true;
        last_folders.push_back(entry->components[i]);
        last_folder_nodes.push_back(at);
      } else {
        if (node.is_folder) return conflict(node.first_entry, index);
        node.file_entry = index;
      }
    }
  }
  return Status::Ok();
}

}  // namespace tidewell
