// Reaching the Microsoft Edge WebView2 runtime the documented way, and telling
// the user in a message box when it cannot be reached.
//
// The runtime is installed system-wide (or per user) by its own installer,
// which records its version under the EdgeUpdate client key of the runtime;
// a program reaches it through WebView2Loader.dll, shipped beside the
// program. Both are looked up before the window is made, so a missing runtime
// gets a clear word instead of a window that never shows.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "window/webview2/webview2_interfaces.h"

namespace tidewell {

// True for a runtime version the installer leaves behind when the runtime is
// there: not empty and not "0.0.0.0" (what an uninstall leaves).
bool IsInstalledRuntimeVersion(std::wstring_view version);

// The installed runtime's version (per machine or per user); empty when there
// is none.
std::wstring InstalledRuntimeVersion();

// The loader's file name, looked for in the program's own folder.
inline constexpr std::wstring_view kLoaderFileName = L"WebView2Loader.dll";

// Loads the loader from `folder` and finds its environment entry point; fails
// with the message the user is shown.
Result<webview2::CreateEnvironmentFunction> LoadWebView2Loader(const std::filesystem::path& folder);

// What the user reads when the runtime is missing.
std::string MissingRuntimeText();

// Shows `text` in a message box with the product's name as title and waits
// for the user. With TIDEWELL_MESSAGE_BOX_TO_STDERR=1 in the environment
// (tests, where nobody can press its button) it writes the title and the
// text to standard error instead.
void ShowStartupMessage(std::string_view text);

}  // namespace tidewell
