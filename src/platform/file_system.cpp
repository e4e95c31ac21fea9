#include "platform/file_system.h"

namespace tidewell {

Result<std::string> FileSystem::ReadWholeFile(const std::filesystem::path& path) {
  auto file = OpenForReading(path);
  if (!file.ok()) return file.status();
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    auto count = (*file)->Read(buffer, sizeof buffer);
    if (!count.ok()) return count.status();
    if (*count == 0) break;
    content.append(buffer, *count);
  }
  return content;
}

Status FileSystem::WriteWholeFile(const std::filesystem::path& path, std::string_view content) {
  auto file = CreateFile(path);
  if (!file.ok()) return file.status();
  if (Status written = (*file)->Write(content.data(), content.size()); !written.ok()) {
    return written;
  }
  return (*file)->Close();
}

}  // namespace tidewell
