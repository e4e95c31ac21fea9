// The seam between the association logic and the desktop it registers with.
//
// A FileTypeRegistry records, for the current user only, which program opens
// backup archives. Its implementation is chosen at build time: freedesktop
// files (shared-mime-info, a desktop entry, mimeapps.list) on Linux, the
// registry below HKEY_CURRENT_USER\Software\Classes on Windows.
#pragma once

#include <filesystem>
#include <memory>

#include "base/result.h"
#include "integration/archive_association.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

class FileTypeRegistry {
 public:
  virtual ~FileTypeRegistry() = default;

  // Makes `handler` the user's default program for archives. Fails with the
  // message of the step that failed; what earlier steps wrote stays.
  virtual Status Register(const ArchiveHandler& handler) = 0;

  // Whether the user's default program for archives is ours. Every failure
  // reads as false.
  virtual bool IsRegistered() = 0;

  // Removes what Register wrote. Failures are ignored.
  virtual void Unregister() = 0;

  // Asks the desktop to reread file types and icons, and waits for it.
  // Failures, missing tools included, are ignored.
  virtual void Refresh() = 0;
};

// The current user's desktop as the association sees it.
struct UserDesktop {
  // The per-user folder that holds the install folder.
  std::filesystem::path data_folder;
  std::unique_ptr<FileTypeRegistry> file_types;
};

// Read from the process environment. Fails with "无法获取系统 LOCALAPPDATA 目录"
// when the user's folders cannot be determined.
Result<UserDesktop> CurrentUserDesktop(FileSystem& file_system, ProcessRunner& runner);

}  // namespace tidewell
