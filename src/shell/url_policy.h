// Which addresses the window shows and which it hands to the default browser.
//
// The page lives under one origin of a scheme of our own, served from the
// program's embedded files; nothing else is ever loaded into the window. Only
// web, mail and telephone addresses leave for the desktop's default handlers,
// never file:, javascript: or other schemes that could run or open something
// local.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppEntryUri = "app://localhost/index.html";

// The scheme of an absolute URI in lower case; empty when there is none.
std::string UriScheme(std::string_view uri);

// True for addresses inside the app's own origin, app://localhost/.
bool IsAppUri(std::string_view uri);

// True where a frame of the window may go: the app's origin, or an empty
// document (about:blank, about:srcdoc).
bool MayNavigateTo(std::string_view uri);

// True for http, https, mailto and tel addresses without white space or
// control characters; http and https need a host.
bool MayOpenExternally(std::string_view uri);

}  // namespace tidewell
