/*
 * Completes the path chosen in a save dialog by comparing the text after its last dot with the
 * filters' extensions, which may be written with or without a dot.
 */
#include "shell/save_dialog_name.h"

#include "base/unicode_text.h"

namespace tidewell {
namespace {

std::string_view Bare(std::string_view extension) {
  return extension.substr(extension.starts_with('.') ? 1 : 0);
}

}  // namespace

std::string WithSaveExtension(std::string_view chosen, const std::vector<FileFilter>& filters) {
  std::string path(chosen);
  if (filters.empty() || filters.front().extensions.empty()) return path;
  const std::string_view added = Bare(filters.front().extensions.front());
  if (added.empty() || added == "*") return path;

  // Without a slash npos + 1 is 0, so the whole text is the name.
  const std::string_view name = chosen.substr(chosen.find_last_of('/') + 1);
  // A leading dot starts a hidden file's name, not an extension.
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string extension = ToAsciiLower(name.substr(dot + 1));
    for (const FileFilter& filter : filters) {
      for (const std::string& offered : filter.extensions) {
        // "env." has an empty extension, which must match nothing; it goes on below and becomes
        // "env.qvl", with no second dot.
        if (!extension.empty() && ToAsciiLower(Bare(offered)) == extension) return path;
      }
    }
  }
  if (!path.ends_with('.')) path += '.';
  return path + std::string(added);
}

}  // namespace tidewell
