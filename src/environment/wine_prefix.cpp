/*
 * Finds the Wine prefix to work on and translates paths between its Windows form and the Linux
 * file system. FindWinePrefix walks the candidates gathered from a WinePrefixSearch and opens each
 * one; Open reads user.reg and turns the application data folders into Linux paths with
 * ToLinuxPath. Both directions of translation go through the drive links in dosdevices. Folders
 * are compared only after Resolved has followed their links, because one folder can be reached
 * under several spellings.
 */
#include "environment/wine_prefix.h"

#include <algorithm>
#include <cctype>

#include "base/unicode_text.h"
#include "environment/folder_walk.h"
#include "environment/wine_registry.h"
#include "platform/environment_variables.h"
#include "platform/file_system.h"

namespace tidewell {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A variable set to an empty string counts as unset, so the defaults in FromEnvironment apply to
// it too.
std::optional<fs::path> PathFromVariable(std::string_view name) {
  auto value = GetEnvironmentVariable(name);
  if (!value || value->empty()) return std::nullopt;
  return fs::path(*value);
}

// The folder as the system resolves it (links followed as far as it exists),
// so two spellings of one folder compare equal.
fs::path Resolved(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  // When the system cannot resolve the path, it is only tidied as text, so callers get a path in
  // either case.
  return error ? path.lexically_normal() : resolved;
}

// True when `path` is `folder` or lies below it; `rest` then holds the part
// below.
bool IsWithin(const fs::path& path, const fs::path& folder, fs::path& rest) {
  auto inner = path.begin();
  for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
    if (outer->empty()) continue;  // trailing separator
    // Whole components are compared, not characters: /a/bc does not lie within /a/b. The end test
    // must come first, because the end iterator may not be read.
    if (inner == path.end() || *inner != *outer) return false;
  }
  // Stays empty when path and folder are the same.
  rest.clear();
  for (; inner != path.end(); ++inner) {
    if (!inner->empty()) rest /= *inner;
  }
  return true;
}

// The entry of `folder` named `name` without regard to case; an exact match
// first, and `name` itself when nothing matches (the rest need not exist yet).
fs::path FindEntryIgnoringCase(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // symlink_status does not follow the link, so a dangling link with this exact name still counts
  // as an entry.
  if (fs::exists(fs::symlink_status(folder / name, error))) return folder / name;
  const std::string wanted = ToUnicodeLower(name);
  std::optional<fs::path> found;
  (void)ForEachFolderEntry(RealFileSystem(), folder, [&](const WalkEntry& entry) {
    if (!found && ToUnicodeLower(entry.path.filename().string()) == wanted) found = entry.path;
  });
  return found.value_or(folder / name);
}

std::vector<fs::path> SortedSubfolders(const fs::path& folder) {
  std::vector<fs::path> found;
  (void)ForEachFolderEntry(RealFileSystem(), folder, [&](const WalkEntry& entry) {
    if (entry.kind == EntryKind::kFolder) found.push_back(entry.path);
  });
  // Sorted so that the order of candidates does not depend on how the file system lists them.
  std::sort(found.begin(), found.end());
  return found;
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  // Blank text has to leave here, since the length below is computed from a found position.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The "prefix:" of a Lutris game file (a small YAML file): absolute, or
// starting with "~/".
std::optional<fs::path> LutrisGamePrefix(const fs::path& game_file, const fs::path& home) {
  auto text = RealFileSystem().ReadWholeFile(game_file);
  if (!text.ok()) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty()) {
    // The last line may lack a newline; find then gives npos, and min turns that into the end of
    // the text.
    const auto end = std::min(rest.find('\n'), rest.size());
    std::string_view line = Trim(rest.substr(0, end));
    // Skips the newline as well, but never past the end, which remove_prefix does not allow.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // The line is already trimmed, so the key matches at any indentation. The first one with a
    // usable value wins; a relative value is passed over.
    if (!line.starts_with("prefix:")) continue;
    std::string_view value = Trim(line.substr(7));
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // Both characters of "~/" are dropped: joining a part that begins with a slash would replace
    // home. With home /home/u, "~/Games/su" becomes /home/u/Games/su.
    if (value.starts_with("~/")) return home / value.substr(2);
    if (value.starts_with('/')) return fs::path(value);
  }
  return std::nullopt;
}

// The drive letters of the prefix ("c:", "z:", ...) and the folders they lead to.
std::vector<std::pair<std::string, fs::path>> Drives(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> drives;
  (void)ForEachFolderEntry(RealFileSystem(), root / "dosdevices", [&](const WalkEntry& entry) {
    const std::string name = ToAsciiLower(entry.path.filename().string());
    // Only a letter and a colon make a drive; other names, such as "com1" or "c::", fail the
    // length test.
    if (name.size() == 2 && name[0] >= 'a' && name[0] <= 'z' && name[1] == ':') {
      drives.emplace_back(name, Resolved(entry.path));
    }
  });
  std::sort(drives.begin(), drives.end());
  return drives;
}

}  // namespace

std::optional<WinePrefix> WinePrefix::Open(const fs::path& root) {
  auto registry = RealFileSystem().ReadWholeFile(root / "user.reg");
  if (!registry.ok()) return std::nullopt;
  WinePrefix prefix(root);
  if (auto roaming = FindRegistryString(*registry, kShellFolders, "AppData")) {
    // ToLinuxPath needs only root_, so it can be called while the prefix is still being filled. An
    // untranslatable value leaves the folder empty without making Open fail.
    prefix.roaming_ = prefix.ToLinuxPath(*roaming);
  }
  if (auto local = FindRegistryString(*registry, kShellFolders, "Local AppData")) {
    prefix.local_ = prefix.ToLinuxPath(*local);
  }
  return prefix;
}

bool WinePrefix::HoldsSketchUpData() const {
  std::error_code error;
  return roaming_ && fs::is_directory(*roaming_ / "SketchUp", error);
}

std::optional<fs::path> WinePrefix::ToLinuxPath(std::string_view windows_path) const {
  // The long-path form \\?\C:\... names the same file.
  if (windows_path.starts_with("\\\\?\\")) windows_path.remove_prefix(4);
  const auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  // The length is tested first, so the three indexed characters exist.
  if (windows_path.size() < 3 || !std::isalpha(static_cast<unsigned char>(windows_path[0])) ||
      windows_path[1] != ':' || !is_separator(windows_path[2]) ||
      windows_path.find('\0') != std::string_view::npos) {
    return std::nullopt;  // relative, drive-relative, UNC or device paths
  }
  const std::string drive = ToAsciiLower(windows_path.substr(0, 2));
  std::error_code error;
  const fs::path drive_link = root_ / "dosdevices" / drive;
  // exists follows the link, so a drive whose target is gone counts as missing.
  if (!fs::exists(drive_link, error)) return std::nullopt;

  // ".." stops at the drive's root, as it does on Windows.
  std::vector<std::string> components;
  // Starts behind "C:\". The last component sets the position to one past the size, which ends the
  // loop; empty components from doubled separators are skipped.
  std::size_t at = 3;
  while (at <= windows_path.size()) {
    const auto end = std::min(windows_path.find_first_of("\\/", at), windows_path.size());
    const std::string component(windows_path.substr(at, end - at));
    at = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      // For C:\a\..\..\b the first ".." removes a, the second finds nothing to remove, and b
      // remains directly below the drive.
      if (!components.empty()) components.pop_back();
      continue;
    }
    components.push_back(component);
  }
  fs::path path = Resolved(drive_link);
  // Goes down one level at a time, because each lookup needs the real spelling of the folder above
  // it. Components that do not exist are appended as given.
  for (const std::string& component : components) path = FindEntryIgnoringCase(path, component);
  return path;
}

std::optional<std::string> WinePrefix::ToWindowsPath(const fs::path& path) const {
  const fs::path resolved = Resolved(path.is_absolute() ? path : fs::absolute(path));
  std::optional<std::pair<std::string, fs::path>> best;  // drive and the part below it
  std::size_t best_depth = 0;
  for (const auto& [drive, folder] : Drives(root_)) {
    fs::path rest;
    const auto depth = static_cast<std::size_t>(std::distance(folder.begin(), folder.end()));
    if (IsWithin(resolved, folder, rest) && (!best || depth > best_depth)) {
      best.emplace(drive, rest);
      best_depth = depth;
    }
  }
  if (!best) return std::nullopt;
  std::string text = best->second.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(best->first[0])));
  // The separator after the colon is added here because the remainder has none in front; for the
  // drive's own folder the result is just "C:\".
  return std::string{letter, ':', '\\'} + text;
}

bool WinePrefix::RunsProcessWith(const std::map<std::string, std::string>& process_environment,
                                 const fs::path& home) const {
  fs::path prefix;
  // An empty WINEPREFIX is treated as unset and falls through to HOME, and an empty HOME falls
  // through to the caller's home.
  if (const auto set = process_environment.find("WINEPREFIX");
      set != process_environment.end() && !set->second.empty()) {
    prefix = set->second;
  } else if (const auto own_home = process_environment.find("HOME");
             own_home != process_environment.end() && !own_home->second.empty()) {
    prefix = fs::path(own_home->second) / ".wine";
  } else {
    prefix = home / ".wine";
  }
  // Wine refuses a relative WINEPREFIX, so such a process runs in no prefix.
  return prefix.is_absolute() && Resolved(prefix) == Resolved(root_);
}

WinePrefixSearch WinePrefixSearch::FromEnvironment() {
  WinePrefixSearch search;
  search.chosen = PathFromVariable("TIDEWELL_WINEPREFIX");
  search.wineprefix = PathFromVariable("WINEPREFIX");
  // Must be set before the two folders below, whose defaults are built from it.
  search.home = PathFromVariable("HOME").value_or("/");
  search.data_home = PathFromVariable("XDG_DATA_HOME").value_or(search.home / ".local/share");
  search.config_home = PathFromVariable("XDG_CONFIG_HOME").value_or(search.home / ".config");
  return search;
}

// Nothing is checked here: a path may not exist or may appear twice, for example when WINEPREFIX
// names ~/.wine. FindWinePrefix discards those that do not open.
std::vector<fs::path> CandidateWinePrefixes(const WinePrefixSearch& search) {
  std::vector<fs::path> candidates;
  if (search.wineprefix) candidates.push_back(*search.wineprefix);
  candidates.push_back(search.home / ".wine");
  for (const fs::path& bottles :
       {search.data_home / "bottles/bottles",
        search.home / ".var/app/com.usebottles.bottles/data/bottles/bottles"}) {
    for (fs::path& bottle : SortedSubfolders(bottles)) candidates.push_back(std::move(bottle));
  }
  std::vector<fs::path> game_files;
  (void)ForEachFolderEntry(RealFileSystem(), search.config_home / "lutris/games",
                           [&](const WalkEntry& entry) {
                             if (entry.path.extension() == ".yml") game_files.push_back(entry.path);
                           });
  std::sort(game_files.begin(), game_files.end());
  for (const fs::path& game_file : game_files) {
    if (auto prefix = LutrisGamePrefix(game_file, search.home)) candidates.push_back(*prefix);
  }
  for (fs::path& prefix : SortedSubfolders(search.home / ".PlayOnLinux/wineprefix")) {
    candidates.push_back(std::move(prefix));
  }
  return candidates;
}

std::optional<WinePrefix> FindWinePrefix(const WinePrefixSearch& search) {
  // An explicit choice is final: if it does not open, no candidate is tried in its place.
  if (search.chosen) return WinePrefix::Open(*search.chosen);
  std::optional<WinePrefix> first;
  for (const fs::path& candidate : CandidateWinePrefixes(search)) {
    auto prefix = WinePrefix::Open(candidate);
    if (!prefix) continue;
    if (prefix->HoldsSketchUpData()) return prefix;
    // Kept only as a fallback, since a later candidate may hold SketchUp data.
    if (!first) first = std::move(prefix);
  }
  return first;
}

}  // namespace tidewell
