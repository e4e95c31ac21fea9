/*
 * Records the default program for archives in three files below the user's data and config
 * folders. Register builds the entry text, then writes the type package, the desktop entry and the
 * default in that order, stopping at the first failure with a prefix that tells which step it was.
 * IsRegistered and Unregister work from mimeapps.list as it is on disk, so nothing is remembered
 * between calls. Refresh then has the desktop's caches rebuilt from the files.
 */
#include "integration/freedesktop_file_types.h"

#include "integration/desktop_entry.h"
#include "integration/mime_apps_list.h"

namespace tidewell {
namespace {

// The folder first: the user may never have had one.
Status ReplaceFile(FileSystem& file_system, const std::filesystem::path& path,
                   std::string_view content) {
  if (Status created = file_system.CreateDirectories(path.parent_path()); !created.ok()) {
    return created;
  }
  return file_system.ReplaceFile(path, content);
}

// Success passes through untouched, so Register can end with this call whatever the last write
// gave.
Status WithPrefix(const Status& status, std::string_view prefix) {
  if (status.ok()) return status;
  return Error{std::string(prefix) + status.message()};
}

// The file's text, or "" when it does not exist.
Result<std::string> ReadIfPresent(FileSystem& file_system, const std::filesystem::path& path) {
  // Only a missing file counts as empty. Any other read failure stays an error; otherwise Register
  // would replace a list it could not read with one holding nothing but our default.
  auto text = file_system.ReadWholeFile(path);
  if (!text.ok() && text.kind() == ErrorKind::kNotFound) return std::string();
  return text;
}

}  // namespace

// The constants go into the XML unescaped, so they must not contain characters such as "&" or "<".
std::string MimePackageText() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
         "  <mime-type type=\"" +
         std::string(kArchiveMimeType) +
         "\">\n"
         "    <comment>" +
         std::string(kFileTypeDescription) +
         "</comment>\n"
         "    <glob pattern=\"*" +
         std::string(kArchiveExtension) +
         "\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

FreedesktopFileTypes::FreedesktopFileTypes(XdgUserFolders folders, FileSystem& file_system,
                                           ProcessRunner& runner)
    : folders_(std::move(folders)), file_system_(file_system), runner_(runner) {}

std::filesystem::path FreedesktopFileTypes::MimePackagePath() const {
  return folders_.data_home / "mime" / "packages" / (std::string(kProgId) + ".xml");
}

std::filesystem::path FreedesktopFileTypes::DesktopEntryPath() const {
  return folders_.data_home / "applications" / DesktopEntryId();
}

// Some users keep the file as a link into their dotfiles: replacing a file
// follows the link, so the target is edited and the link stays.
std::filesystem::path FreedesktopFileTypes::MimeAppsListPath() const {
  return folders_.config_home / "mimeapps.list";
}

// Serves both as the entry's file name and as the id written to mimeapps.list; the desktop finds
// the entry by that match, so the two must stay equal.
std::string FreedesktopFileTypes::DesktopEntryId() { return std::string(kProgId) + ".desktop"; }

Status FreedesktopFileTypes::Register(const ArchiveHandler& handler) {
  // Checked before anything is written: a path the entry cannot hold fails
  // the bind without leaving a half-made registration.
  const auto entry = DesktopEntryText(handler, kArchiveMimeType);
  if (!entry.ok()) return WithPrefix(entry.status(), kOpenCommandFailed);

  Status status = ReplaceFile(file_system_, MimePackagePath(), MimePackageText());
  if (!status.ok()) return WithPrefix(status, kProgIdFailed);

  status = ReplaceFile(file_system_, DesktopEntryPath(), *entry);
  if (!status.ok()) return WithPrefix(status, kOpenCommandFailed);

  const std::filesystem::path list = MimeAppsListPath();
  const auto text = ReadIfPresent(file_system_, list);
  if (!text.ok()) return WithPrefix(text.status(), kExtensionFailed);
  // The whole text read above is passed through the edit, which keeps the user's other
  // associations.
  status = ReplaceFile(file_system_, list,
                       WithDefaultApplication(*text, kArchiveMimeType, DesktopEntryId()));
  return WithPrefix(status, kExtensionFailed);
}

bool FreedesktopFileTypes::IsRegistered() {
  const auto text = ReadIfPresent(file_system_, MimeAppsListPath());
  if (!text.ok()) return false;
  const auto defaults = DefaultApplications(*text, kArchiveMimeType);
  // Being listed is not enough: with another program first and ours second, the answer is false.
  return !defaults.empty() && defaults.front() == DesktopEntryId();
}

// The default is edited out before the entry it names is deleted.
void FreedesktopFileTypes::Unregister() {
  const std::filesystem::path list = MimeAppsListPath();
  if (const auto text = ReadIfPresent(file_system_, list); text.ok() && !text->empty()) {
    const std::string edited = WithoutDefaultApplication(*text, kArchiveMimeType, DesktopEntryId());
    // An unchanged list is not rewritten, so a user whose default is another program keeps the
    // file as it is.
    if (edited != *text) (void)ReplaceFile(file_system_, list, edited);
  }
  (void)file_system_.RemoveFile(DesktopEntryPath());
  (void)file_system_.RemoveFile(MimePackagePath());
}

// The first tool takes the "mime" folder itself, not the "packages" folder below it where the
// package was written.
void FreedesktopFileTypes::Refresh() {
  (void)runner_.Run({"update-mime-database", (folders_.data_home / "mime").string()});
  (void)runner_.Run({"update-desktop-database", (folders_.data_home / "applications").string()});
}

}  // namespace tidewell
