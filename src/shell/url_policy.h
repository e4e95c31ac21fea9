// Which addresses the window shows and which it hands to the default browser.
//
// The page lives under one origin, served from the program's embedded files;
// nothing else is ever loaded into the window. Each window program has its own
// origin: WebKitGTK serves a scheme of our own, WebView2 answers requests for
// a host of the reserved .example domain itself, so none reaches a network. Only
// web, mail and telephone addresses leave for the desktop's default handlers,
// never file:, javascript: or other schemes that could run or open something
// local.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Where a window serves the page from: scheme://host/, lower case.
struct AppOrigin {
  std::string_view scheme;
  std::string_view host;
};
inline constexpr AppOrigin kGtkAppOrigin{"app", "localhost"};
inline constexpr AppOrigin kWebView2AppOrigin{"https", "app.tidewell.example"};

// The entry page of `origin`, e.g. "app://localhost/index.html".
std::string AppEntryUri(const AppOrigin& origin);

// The scheme of an absolute URI in lower case; empty when there is none.
std::string UriScheme(std::string_view uri);

// True for addresses inside `origin`.
bool IsAppUri(std::string_view uri, const AppOrigin& origin);

// The path a request inside `origin` asks for, without query or fragment
// ("/" when it names none); empty for addresses outside `origin`.
std::string AppRequestPath(std::string_view uri, const AppOrigin& origin);

// True where a frame of the window may go: the app's origin, or an empty
// document (about:blank, about:srcdoc).
bool MayNavigateTo(std::string_view uri, const AppOrigin& origin);

// True for http, https, mailto and tel addresses without white space or
// control characters; http and https need a host.
bool MayOpenExternally(std::string_view uri);

}  // namespace tidewell
