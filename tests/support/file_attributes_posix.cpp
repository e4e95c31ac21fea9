/*
 * Gives folder links, read-only marking and file holding their POSIX form: a directory symlink, a
 * chmod and a null holder.
 */
#include <sys/stat.h>

#include <stdexcept>

#include "support/file_attributes.h"

namespace tidewell::testing {

bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  // Failure throws std::filesystem::filesystem_error, for instance when something already exists
  // at `link`, so false is never answered here.
  std::filesystem::create_directory_symlink(target, link);
  return true;
}

std::unique_ptr<HeldFile> HoldWithoutSharing(const std::filesystem::path&) { return nullptr; }

void MakeReadOnly(const std::filesystem::path& file) {
  if (::chmod(file.c_str(), 0444) != 0) throw std::runtime_error("chmod failed");
}

}  // namespace tidewell::testing
