// The version numbers of WebView2 runtimes, as their installer records them
// and names their folders: "major.minor.build.patch". Toolkit-free, so the
// unit tests reach it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tidewell {

using RuntimeVersion = std::array<unsigned, 4>;

// Four decimal numbers of at most nine digits joined by dots; nothing else
// is a version.
std::optional<RuntimeVersion> ParseRuntimeVersion(std::wstring_view text);

// A version whose runtime can serve the window: 86.0.616.0 or later, the
// oldest the SDK's own loader accepts. Not "0.0.0.0", which an uninstalled
// runtime leaves behind.
bool IsUsableRuntimeVersion(std::wstring_view version);

}  // namespace tidewell
