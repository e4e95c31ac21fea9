/*
 * Lists the extensions in an archive by gathering the entry names below the plugin prefix, cut to
 * paths relative to it, and handing them to TakeExtensionInventory. Loader text is fetched through
 * a callback into the same open archive, and a loader that fails to open or read comes back as
 * nullopt.
 */
#include "restore/archive_extensions.h"

#include <string>

#include "restore/zip_reader.h"

namespace tidewell {
namespace {

constexpr std::string_view kPluginsPrefix = "Plugins/";

// A top-level loader's text, at most kMaxLoaderTextSize bytes of it.
std::optional<std::string> LoaderText(ZipArchive& archive, const std::string& loader) {
  const auto index = archive.FindEntry(std::string(kPluginsPrefix) + loader);
  if (!index) return std::nullopt;
  auto reader = archive.OpenEntry(*index);
  if (!reader.ok()) return std::nullopt;
  std::string text;
  char buffer[16 * 1024];
  // The limit is tested before each read, so the text may overshoot it by up to 16383 bytes; the
  // resize after the loop trims that.
  while (text.size() < kMaxLoaderTextSize) {
    auto count = (*reader)->Read(buffer, sizeof buffer);
    if (!count.ok()) return std::nullopt;
    if (*count == 0) break;
    text.append(buffer, *count);
  }
  text.resize(std::min(text.size(), kMaxLoaderTextSize));
  return text;
}

}  // namespace

Result<std::vector<ExtensionItem>> ReadArchiveExtensions(FileSystem& file_system,
                                                         const std::filesystem::path& path) {
  auto archive = ZipArchive::Open(file_system, path);
  if (!archive.ok()) return archive.error();
  return ReadArchiveExtensions(**archive);
}

std::vector<ExtensionItem> ReadArchiveExtensions(ZipArchive& archive) {
  std::vector<std::string> paths;
  for (std::uint64_t i = 0; i < archive.EntryCount(); ++i) {
    // The prefix may also sit further inside a name, as in "Templates/Plugins/x.skp", so the
    // starts_with test below still decides.
    if (!archive.StoredNameContains(i, kPluginsPrefix)) continue;
    const std::string name = archive.EntryName(i);
    // The size test drops the bare "Plugins/" entry, which would otherwise become an empty path.
    if (name.starts_with(kPluginsPrefix) && name.size() > kPluginsPrefix.size()) {
      paths.push_back(name.substr(kPluginsPrefix.size()));
    }
  }
  return TakeExtensionInventory(
      paths, [&](const std::string& loader) { return LoaderText(archive, loader); });
}

}  // namespace tidewell
