#include "window/webview2/webview2_runtime.h"

#include <cstdio>

#include "base/app_config.h"
#include "base/path_text.h"
#include "platform/windows_text.h"

namespace tidewell {
namespace {

// The runtime's client key of the updater that installs it.
constexpr wchar_t kRuntimeClientKey[] =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

std::wstring ReadVersion(HKEY root, const std::wstring& key, REGSAM view) {
  wchar_t value[128] = {};
  DWORD size = sizeof(value) - sizeof(wchar_t);
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ | view, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return value;
}

}  // namespace

bool IsInstalledRuntimeVersion(std::wstring_view version) {
  return !version.empty() && version != L"0.0.0.0";
}

std::wstring InstalledRuntimeVersion() {
  const std::wstring key = std::wstring(L"SOFTWARE\\") + kRuntimeClientKey;
  // Per machine the installer writes the 32-bit view (WOW6432Node on 64-bit
  // Windows); per user, the user's own key.
  for (const auto& [root, view] :
       {std::pair{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY},
        std::pair{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY}, std::pair{HKEY_CURRENT_USER, 0}}) {
    std::wstring version = ReadVersion(root, key, static_cast<REGSAM>(view));
    if (IsInstalledRuntimeVersion(version)) return version;
  }
  return {};
}

Result<webview2::CreateEnvironmentFunction> LoadWebView2Loader(
    const std::filesystem::path& folder) {
  const std::filesystem::path loader = folder / kLoaderFileName;
  // A full path: the loader is never searched for where someone else could put one.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  FARPROC entry =
      module ? GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions") : nullptr;
  if (entry == nullptr) {
    return Error{
        "找不到 WebView2Loader.dll，或它已损坏。\n\n"
        "它应与本程序放在同一个文件夹中：\n" +
        PathToUtf8(folder) + "\n\n请重新下载完整的程序后再打开。"};
  }
  return reinterpret_cast<webview2::CreateEnvironmentFunction>(reinterpret_cast<void*>(entry));
}

std::string MissingRuntimeText() {
  return "这台电脑上没有找到 Microsoft Edge WebView2 运行时，" +
         std::string(app_config::kProductName) +
         "需要它来显示界面。\n\n"
         "请从微软官网下载并安装“WebView2 运行时”（常青版，Evergreen）：\n"
         "https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
         "安装完成后，再打开本工具即可。";
}

void ShowStartupMessage(std::string_view text) {
  const std::string title(app_config::kProductName);
  wchar_t to_stderr[4] = {};
  if (GetEnvironmentVariableW(L"TIDEWELL_MESSAGE_BOX_TO_STDERR", to_stderr, 4) == 1 &&
      to_stderr[0] == L'1') {
    std::fprintf(stderr, "%s\n%.*s\n", title.c_str(), static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    return;
  }
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(title).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tidewell
