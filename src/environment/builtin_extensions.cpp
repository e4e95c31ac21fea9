#include "environment/builtin_extensions.h"

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace tidewell {

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether some listed name starts with the ASCII character `first`, in
// either case. Taken from the list itself, so a name added to it is never
// missed here.
bool SomeNameStartsWith(char first) {
  for (const std::string_view name : kBuiltInExtensions) {
    if (!name.empty() && name.front() == AsciiLower(first)) return true;
  }
  return false;
}

}  // namespace

bool IsBuiltInExtensionName(std::string_view component) {
  if (component.empty()) return false;
  // An ASCII character lower-cases to its ASCII lower case and nothing else,
  // so most names end here, without lower-casing them. (Other characters may
  // lower-case to ASCII, the Kelvin sign to "k": they take the long way.)
  const char first = component.front();
  if (static_cast<unsigned char>(first) < 0x80 && !SomeNameStartsWith(first)) return false;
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
