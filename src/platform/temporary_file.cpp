/*
 * Makes and recognises random temporary file names, and deletes leftover files that bear them. The
 * clean-up lists one folder, passes over entries of another kind or name and, unless told
 * otherwise, recently changed ones, then removes a file only after obtaining its lock. Failures
 * are skipped silently, so one stubborn file does not stop the rest.
 */
#include "platform/temporary_file.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <system_error>

#include "base/path_text.h"

namespace tidewell {
namespace {

constexpr std::string_view kPrefix = ".qvl-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDigits = 16;
constexpr std::chrono::seconds kFreshAge{10};

}  // namespace

std::string NewTemporaryFileName() {
  std::random_device random;
  char digits[kDigits + 1];
  // Each 32-bit value is padded to eight digits, so the name has a fixed length even when a value
  // is small.
  std::snprintf(digits, sizeof digits, "%08x%08x", random(), random());
  return std::string(kPrefix) + digits + std::string(kSuffix);
}

bool IsTemporaryFileName(std::string_view name) {
  // Checking the length first (5 + 16 + 4 = 25) keeps prefix, digits and suffix from overlapping.
  if (name.size() != kPrefix.size() + kDigits + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return false;
  }
  for (const char c : name.substr(kPrefix.size(), kDigits)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

void RemoveStaleTemporaryFiles(FileSystem& file_system, const std::filesystem::path& folder,
                               FreshTemporaryFiles fresh) {
  const auto fresh_since = std::chrono::system_clock::now() - kFreshAge;
  auto entries = file_system.ListFolder(folder.empty() ? "." : folder);
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    // A link is never a temporary file of ours, whatever its name.
    if (entry.kind != EntryKind::kFile || !IsTemporaryFileName(PathToUtf8(entry.name))) continue;
    const std::filesystem::path path = folder / entry.name;
    if (fresh == FreshTemporaryFiles::kKeep) {
      std::error_code status_error;
      const auto changed = std::filesystem::last_write_time(path, status_error);
      // A file changed 3 seconds ago stays, and so does one whose time cannot be read; one changed
      // a minute ago goes on to the lock.
      if (status_error || std::chrono::file_clock::to_sys(changed) > fresh_since) continue;
    }
    // Held by a running process: a null lock. Removed while we hold it.
    auto lock = file_system.Lock(path);
    if (lock.ok() && *lock != nullptr) (void)file_system.RemoveFile(path);
  }
}

}  // namespace tidewell
