/*
 * Judges addresses by comparing text, without decoding or normalizing anything but letter case.
 * UriScheme is the first step for the rest: IsAppUri compares its result with the origin and then
 * checks the host, AppRequestPath and MayNavigateTo build on IsAppUri, and MayOpenExternally
 * chooses its rule by scheme. The functions keep no state.
 */
#include "shell/url_policy.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace tidewell {

std::string UriScheme(std::string_view uri) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = uri.substr(0, colon);
  const auto is_scheme_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
  };
  const char first = scheme.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return {};
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return {};
  return ToAsciiLower(scheme);
}

std::string AppEntryUri(const AppOrigin& origin) {
  return std::string(origin.scheme) + "://" + std::string(origin.host) + "/index.html";
}

bool IsAppUri(std::string_view uri, const AppOrigin& origin) {
  if (UriScheme(uri) != origin.scheme) return false;
  // Only this copy is lowered; AppRequestPath cuts the path from the original and so keeps its
  // letter case.
  const std::string rest = ToAsciiLower(uri.substr(origin.scheme.size() + 1));
  const std::string authority = "//" + std::string(origin.host);
  if (!rest.starts_with(authority)) return false;
  // The authority ends at the path, query or fragment; "//localhost.evil" or
  // "//localhost:1" is another origin.
  return rest.size() == authority.size() || rest[authority.size()] == '/' ||
         rest[authority.size()] == '?' || rest[authority.size()] == '#';
}

std::string AppRequestPath(std::string_view uri, const AppOrigin& origin) {
  if (!IsAppUri(uri, origin)) return {};
  std::string_view rest = uri.substr(origin.scheme.size() + 3 + origin.host.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? "/" : std::string(rest);
}

bool MayNavigateTo(std::string_view uri, const AppOrigin& origin) {
  return IsAppUri(uri, origin) || uri == "about:blank" || uri == "about:srcdoc";
}

bool MayOpenExternally(std::string_view uri) {
  // Without the cast, bytes of non-ASCII text would be negative where char is signed and count as
  // control characters.
  if (std::any_of(uri.begin(), uri.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  const std::string scheme = UriScheme(uri);
  if (scheme == "mailto" || scheme == "tel") return uri.size() > scheme.size() + 1;
  if (scheme == "http" || scheme == "https") {
    const std::string_view rest = uri.substr(scheme.size() + 1);
    return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
  }
  return false;
}

}  // namespace tidewell
