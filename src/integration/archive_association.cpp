/*
 * Composes, as plain data, the registry entries that tie the archive extension to its program and
 * the list of keys that undo them. Nothing here touches the registry. Paths go through PathText on
 * their way into a value, so the values hold valid UTF-8.
 */
#include "integration/archive_association.h"

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "\"" + PathText(path) + "\""; }

}  // namespace

std::string PathText(const std::filesystem::path& path) {
  return ReplaceInvalidUtf8(PathToUtf8(path));
}

std::string OpenCommandText(const std::filesystem::path& program) {
  return Quoted(program) + " --restore \"%1\"";
}

std::string DefaultIconText(const ArchiveHandler& handler) {
  if (handler.icon) return Quoted(*handler.icon);
  return Quoted(handler.program) + ",0";
}

std::vector<RegistryEntry> ArchiveRegistryEntries(const ArchiveHandler& handler) {
  const std::string prog_id(kProgId);
  return {
      {std::string(kArchiveExtension), prog_id, kExtensionFailed},
      {prog_id, std::string(kFileTypeDescription), kProgIdFailed},
      {prog_id + "\\DefaultIcon", DefaultIconText(handler), kIconKeyFailed},
      {prog_id + "\\shell\\open\\command", OpenCommandText(handler.program), kOpenCommandFailed},
  };
}

std::vector<std::string> ArchiveRegistryKeysToDelete() {
  const std::string prog_id(kProgId);
  // No entry writes "shell" or "shell\open" itself; Windows creates them on the way to "command".
  // They are listed so that each parent is empty when its turn comes.
  return {
      std::string(kArchiveExtension), prog_id + "\\DefaultIcon", prog_id + "\\shell\\open\\command",
      prog_id + "\\shell\\open",      prog_id + "\\shell",       prog_id,
  };
}

}  // namespace tidewell
