// Reaching the Microsoft Edge WebView2 runtime, and telling the user in a
// message box when it cannot be reached.
//
// The Evergreen runtime is installed for the machine or for one user by its
// own installer, which records the runtime's folder under the updater's keys
// for it. The program reads that record, loads the runtime's
// EmbeddedBrowserWebView.dll and starts the environment through that
// library's entry point, so tidewell.exe starts as a single file. The SDK's
// WebView2Loader.dll is used only when it lies beside the program and the
// runtime could not be reached that way (see ReachRuntime). All of it happens
// before the window is made, so a missing runtime gets a clear word instead
// of a window that never shows.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window/webview2/runtime_version.h"
#include "window/webview2/webview2_interfaces.h"

namespace tidewell {

// Starts the runtime's environment with the user data folder (null: the
// runtime's default) and tells `handler` when it is there; what the loader's
// CreateCoreWebView2EnvironmentWithOptions does, whoever provides it.
using EnvironmentStarter = std::function<HRESULT(
    PCWSTR user_data_folder,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler)>;

// The runtime's library inside the folder of one runtime version.
std::filesystem::path RuntimeLibraryPath(const std::filesystem::path& version_folder);

// The installed runtime: the folder of its version, whose name is the version.
struct InstalledRuntime {
  std::filesystem::path version_folder;
  std::wstring version;
};

// The runtime its installer recorded, for the machine (both registry views)
// or for the user, whose version is usable and whose library is there.
std::optional<InstalledRuntime> FindInstalledRuntime();

// The SDK's loader, looked for in the program's own folder only.
inline constexpr std::wstring_view kLoaderFileName = L"WebView2Loader.dll";

// How to start the runtime: the installed runtime's own entry point, else the
// SDK's loader beside the program (`program_folder`), else nothing.
std::optional<EnvironmentStarter> ReachRuntime(const std::filesystem::path& program_folder);

// Microsoft's download page of the runtime.
inline constexpr std::string_view kRuntimeDownloadUrl =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

// What the user reads when the runtime is missing.
std::string MissingRuntimeText();

// Says that the runtime is missing and offers to open its download page in
// the default browser; opens it when the user agrees. With
// TIDEWELL_MESSAGE_BOX_TO_STDERR=1 in the environment (tests, where nobody
// can press a button) it writes the title and the text to standard error and
// takes the answer from TIDEWELL_MESSAGE_BOX_ANSWER ("yes" opens the page;
// anything else declines).
void OfferRuntimeDownload();

// Shows `text` in a message box with the product's name as title and waits
// for the user; to standard error in tests, as above.
void ShowStartupMessage(std::string_view text);

}  // namespace tidewell
