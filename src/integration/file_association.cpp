#include "integration/file_association.h"

#include <array>
#include <string_view>

#include "base/path_text.h"
#include "platform/system_error.h"

#include "update/updater_script.h"
#include "update/vendor_server.h"
#include "update/window_program.h"

namespace tidewell {
namespace {

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

// Copies the program through a replacement beside the deployed file, so a
// running deployed copy is never overwritten in place and a failed copy
// leaves the old one intact. The copy gets the program's own permissions.
Status Deploy(FileSystem& file_system, const std::filesystem::path& program,
              const std::filesystem::path& deployed) {
  auto source = file_system.OpenForReading(program);
  if (!source.ok()) return source.error();
  auto replacement = FileReplacement::Begin(file_system, deployed);
  if (!replacement.ok()) return replacement.error();
  std::error_code error;
  const auto mode = std::filesystem::status(program, error).permissions();
  if (error) return Error{SystemErrorText(error)};
  if (Status kept = file_system.SetPermissions((*replacement)->temporary(), mode); !kept.ok()) {
    return kept;
  }
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const auto read = (*source)->Read(buffer.data(), buffer.size());
    if (!read.ok()) return read.error();
    if (*read == 0) break;
    if (Status written = (*replacement)->file().Write(buffer.data(), *read); !written.ok()) {
      return written;
    }
  }
  return (*replacement)->Commit();
}

// Downloads the archive icon beside `icon` and moves it into place only when
// the server answered with a non-empty file, so an error page or a broken
// transfer never replaces an icon fetched earlier. The outcome is ignored.
void FetchIcon(const AssociationServices& services, const std::filesystem::path& icon) {
  std::filesystem::path staged = icon;
  staged += ".part";
  (void)services.file_system.RemoveFile(staged);
  const Status fetched = RunTransfer(services.runner, ArchiveIconTransfer(services.vendor_base_url, staged));
  std::error_code error;
  if (fetched.ok() && std::filesystem::is_regular_file(staged, error) &&
      std::filesystem::file_size(staged, error) > 0 && !error &&
      services.file_system.Rename(staged, icon).ok()) {
    return;
  }
  (void)services.file_system.RemoveFile(staged);
}

// Held by a bind from before its first change in the install folder to its
// end, so one bind never removes what another is writing. Its file goes when
// the bind ends.
constexpr std::string_view kBindLockName = ".qvl-bind.lock";

class BindLock {
 public:
  BindLock(FileSystem& file_system, std::filesystem::path path, std::unique_ptr<FileLock> lock)
      : file_system_(file_system), path_(std::move(path)), lock_(std::move(lock)) {}
  ~BindLock() { (void)file_system_.RemoveFile(path_); }

 private:
  FileSystem& file_system_;
  std::filesystem::path path_;
  std::unique_ptr<FileLock> lock_;
};

// What a replacement in the install folder leaves when its process is killed
// before the rename: ".qvl-" and 16 hexadecimal digits, ".tmp"
// (FileReplacement). A deployed program is tens of megabytes; nothing else
// ever removes them.
bool IsReplacementLeftover(std::string_view name) {
  constexpr std::string_view kStart = ".qvl-", kEnd = ".tmp";
  if (name.size() != kStart.size() + 16 + kEnd.size()) return false;
  if (!name.starts_with(kStart) || !name.ends_with(kEnd)) return false;
  return name.substr(kStart.size(), 16).find_first_not_of("0123456789abcdef") ==
         std::string_view::npos;
}

// Removes the leftovers of earlier binds; only while holding the bind lock,
// so none of them belongs to a bind still running. Failures are ignored: the
// bind itself does not depend on them.
void RemoveLeftovers(FileSystem& file_system, const std::filesystem::path& install_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(install_folder, error), end;
       !error && entry != end; entry.increment(error)) {
    if (IsReplacementLeftover(PathToUtf8(entry->path().filename())) &&
        std::filesystem::is_regular_file(entry->symlink_status(error))) {
      (void)file_system.RemoveFile(entry->path());
    }
  }
}

}  // namespace

std::filesystem::path DeployedProgramPath(const std::filesystem::path& data_folder) {
  return data_folder / kInstallFolderName / ExecutableFileName(kDeployedProgramStem);
}

Result<std::string> BindArchiveType(const Result<std::filesystem::path>& running_program,
                                    Result<UserDesktop>& desktop,
                                    const AssociationServices& services) {
  if (!desktop.ok()) return desktop.error();
  const std::filesystem::path deployed = DeployedProgramPath(desktop->data_folder);
  const std::filesystem::path install_folder = deployed.parent_path();

  if (Status created = services.file_system.CreateDirectories(install_folder); !created.ok()) {
    return Error{"创建专属目录失败: " + created.message()};
  }
  if (!running_program.ok()) return Error{"获取当前路径失败: " + running_program.message()};
  const std::filesystem::path lock_path = install_folder / kBindLockName;
  auto lock = services.file_system.Lock(lock_path);
  if (!lock.ok()) return Error{"复制引擎本体失败: " + lock.message()};
  if (!*lock) return Error{std::string(kBindBusyText)};
  const BindLock bind_lock(services.file_system, lock_path, std::move(*lock));
  RemoveLeftovers(services.file_system, install_folder);
  RemoveStaleStagedProgram(services.file_system, deployed);
  if (!IsSameFile(*running_program, deployed)) {
    if (Status copied = Deploy(services.file_system, *running_program, deployed); !copied.ok()) {
      return Error{"复制引擎本体失败: " + copied.message()};
    }
    for (const std::string& name : services.program_companions) {
      const std::filesystem::path companion = running_program->parent_path() / name;
      // One missing here cannot be brought along; the deployed copy names
      // what it lacks when it starts.
      std::error_code error;
      if (!std::filesystem::is_regular_file(companion, error)) continue;
      if (Status copied = Deploy(services.file_system, companion, install_folder / name);
          !copied.ok()) {
        return Error{"复制引擎本体失败: " + copied.message()};
      }
    }
  }

  // Offline, the icon of an earlier bind (if any) stays in use.
  const std::filesystem::path icon = install_folder / kIconFileName;
  FetchIcon(services, icon);
  ArchiveHandler handler{deployed, std::nullopt};
  std::error_code error;
  if (std::filesystem::is_regular_file(icon, error)) handler.icon = icon;

  if (Status registered = desktop->file_types->Register(handler); !registered.ok()) {
    return registered.error();
  }
  desktop->file_types->Refresh();
  return std::string(kBindSucceeded);
}

bool IsArchiveTypeBound(Result<UserDesktop>& desktop) {
  return desktop.ok() && desktop->file_types->IsRegistered();
}

std::string UnbindArchiveType(Result<UserDesktop>& desktop) {
  if (desktop.ok()) {
    desktop->file_types->Unregister();
    desktop->file_types->Refresh();
  }
  return std::string(kUnbindSucceeded);
}

}  // namespace tidewell
