#include "environment/builtin_extensions.h"

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {

bool IsBuiltInExtensionName(std::string_view component) {
  // Every built-in name starts with "su_" or "habitat_", and no other
  // character lower-cases to an ASCII "s" or "h": most names end here.
  if (component.empty()) return false;
  const char first = component.front();
  if (first != 's' && first != 'S' && first != 'h' && first != 'H' &&
      static_cast<unsigned char>(first) < 0x80) {
    return false;
  }
  if (!IsValidUtf8(component)) return false;
  const std::string lower = ToUnicodeLower(component);
  for (const std::string_view name : kBuiltInExtensions) {
    if (lower.starts_with(name) && (lower.size() == name.size() || lower[name.size()] == '.')) {
      return true;
    }
  }
  return false;
}

bool PathHasBuiltInComponent(const std::filesystem::path& path) {
  for (const auto& component : path) {
    if (IsBuiltInExtensionName(PathToUtf8(component))) return true;
  }
  return false;
}

}  // namespace tidewell
