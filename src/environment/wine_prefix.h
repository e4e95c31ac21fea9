// A Wine prefix: the folder tree in which SketchUp runs on Linux.
//
// A prefix holds the Windows drive C: (drive_c, reached through the link
// dosdevices/c:, other drive letters likewise), and user.reg, whose
// "Shell Folders" key names the user's roaming and local application data
// folders in Windows form (C:\users\<user>\AppData\Roaming). SketchUp writes
// every path in its preference files in that form, so paths are translated
// both ways through dosdevices here, and nowhere else.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

class WinePrefix {
 public:
  // The prefix at `root`, with its application data folders read from its
  // user.reg. Fails (nothing) when `root` has no readable user.reg: that is
  // not a prefix Wine has set up.
  static std::optional<WinePrefix> Open(const std::filesystem::path& root);

  const std::filesystem::path& root() const { return root_; }
  // The folders "AppData" and "Local AppData" of user.reg, or nothing when
  // user.reg does not name them or names them on no drive of this prefix.
  const std::optional<std::filesystem::path>& roaming_app_data() const { return roaming_; }
  const std::optional<std::filesystem::path>& local_app_data() const { return local_; }

  // True when the roaming folder has a SketchUp folder.
  bool HoldsSketchUpData() const;

  // "C:\users\u\Documents\模板" (or with "/" separators) as a path on this
  // system, following the drive's link in dosdevices and matching each
  // component without regard to case, as Wine does. Nothing for text that is
  // not an absolute drive path or names a drive the prefix lacks.
  std::optional<std::filesystem::path> ToLinuxPath(std::string_view windows_path) const;
  // The reverse: the path as SketchUp under this prefix spells it, on the
  // drive whose folder holds it most closely (C: before Z: for drive_c), or
  // nothing when no drive holds it.
  std::optional<std::string> ToWindowsPath(const std::filesystem::path& path) const;

  // True when a process with this environment runs in this prefix: its
  // WINEPREFIX, or ~/.wine when that is unset (its HOME, else `home`), names
  // this prefix's folder.
  bool RunsProcessWith(const std::map<std::string, std::string>& process_environment,
                       const std::filesystem::path& home) const;

 private:
  explicit WinePrefix(std::filesystem::path root) : root_(std::move(root)) {}

  std::filesystem::path root_;
  std::optional<std::filesystem::path> roaming_;
  std::optional<std::filesystem::path> local_;
};

// Where to look for prefixes, taken from the process environment.
struct WinePrefixSearch {
  std::optional<std::filesystem::path> chosen;      // TIDEWELL_WINEPREFIX
  std::optional<std::filesystem::path> wineprefix;  // WINEPREFIX
  std::filesystem::path home;                       // HOME
  std::filesystem::path data_home;                  // XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path config_home;                // XDG_CONFIG_HOME, else ~/.config

  static WinePrefixSearch FromEnvironment();
};

// The places SketchUp may run in, in the order they are tried: WINEPREFIX,
// ~/.wine, Bottles' bottles (native, then Flatpak), the prefixes named by
// Lutris' game files and PlayOnLinux's prefixes; each group by name.
std::vector<std::filesystem::path> CandidateWinePrefixes(const WinePrefixSearch& search);

// The prefix to work on: the chosen one when TIDEWELL_WINEPREFIX is set
// (nothing if it is not a prefix), otherwise the first candidate that holds
// SketchUp data, otherwise the first candidate that is a prefix at all.
std::optional<WinePrefix> FindWinePrefix(const WinePrefixSearch& search);

}  // namespace tidewell
