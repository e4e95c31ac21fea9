// The association on freedesktop desktops (Linux), for the current user:
//
//   $XDG_DATA_HOME/mime/packages/Quorvel.BackupFile.xml  declares the type
//       application/x-qvl for "*.qvl" with its description;
//   $XDG_DATA_HOME/applications/Quorvel.BackupFile.desktop  the handler that
//       starts the deployed program with --restore and the archive's path;
//   $XDG_CONFIG_HOME/mimeapps.list  the user's default for the type.
//
// The check reads the default back: the association holds exactly when the
// first default listed for the type is our desktop entry. Every file is
// written to a temporary name beside it and renamed into place, so a failure
// never leaves a half-written file, least of all the user's mimeapps.list.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "integration/file_type_registry.h"

namespace tidewell {

inline constexpr std::string_view kArchiveMimeType = "application/x-qvl";

struct XdgUserFolders {
  std::filesystem::path data_home;    // $XDG_DATA_HOME, ~/.local/share by default
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, ~/.config by default
};

// The shared-mime-info package that declares the archive type.
std::string MimePackageText();

class FreedesktopFileTypes final : public FileTypeRegistry {
 public:
  FreedesktopFileTypes(XdgUserFolders folders, FileSystem& file_system, ProcessRunner& runner);

  // Writes the package ("注册 ProgID 失败: "), the desktop entry ("注册打开指令失败: ")
  // and then the default ("注册后缀失败: "), so the default never names an
  // entry that is not there.
  Status Register(const ArchiveHandler& handler) override;
  bool IsRegistered() override;
  void Unregister() override;
  // update-mime-database and update-desktop-database on the user's folders.
  void Refresh() override;

  std::filesystem::path MimePackagePath() const;
  std::filesystem::path DesktopEntryPath() const;
  std::filesystem::path MimeAppsListPath() const;
  static std::string DesktopEntryId();

 private:
  XdgUserFolders folders_;
  FileSystem& file_system_;
  ProcessRunner& runner_;
};

}  // namespace tidewell
