#include "window/webview2/webview2_runtime.h"

#include <cstdio>

#include "base/app_config.h"
#include "base/path_text.h"
#include "platform/windows_text.h"
#include "window/webview2/desktop_services.h"

namespace tidewell {
namespace {

// The Evergreen runtime's product code at the updater that installs it. Its
// client key holds the installed version ("pv") and the folder of the
// versions ("location"); its client-state key the current version's folder
// ("EBWebView").
constexpr wchar_t kRuntimeProduct[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr wchar_t kClientKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\";
constexpr wchar_t kClientStateKey[] = L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\";

// The runtime library's entry point. Not part of the SDK's documentation:
// its shape is the one the SDK's loader calls, as the open loaders that do
// without that DLL call it too. The first argument is always true there (its
// meaning is not documented); the second says the runtime is an installed
// one rather than a fixed version shipped with the program. Options may be
// null, as the loader's own CreateCoreWebView2Environment passes them.
using RuntimeEntryFunction = HRESULT(STDAPICALLTYPE*)(
    bool as_loader, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
constexpr int kInstalledRuntime = 0;

std::wstring ReadText(HKEY root, const std::wstring& key, const wchar_t* name, DWORD view) {
  wchar_t value[1024] = {};
  DWORD size = sizeof(value) - sizeof(wchar_t);
  if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ | view, nullptr, value, &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  return value;
}

// The runtime one install records, when it is there and usable.
std::optional<InstalledRuntime> RecordedRuntime(HKEY root, DWORD view) {
  std::filesystem::path folder =
      ReadText(root, std::wstring(kClientStateKey) + kRuntimeProduct, L"EBWebView", view);
  if (folder.empty()) {
    // Older installs: the folder of all versions and the current version.
    const std::wstring client = std::wstring(kClientKey) + kRuntimeProduct;
    const std::wstring location = ReadText(root, client, L"location", view);
    const std::wstring version = ReadText(root, client, L"pv", view);
    if (location.empty() || version.empty()) return std::nullopt;
    folder = std::filesystem::path(location) / version;
  }
  InstalledRuntime runtime{folder, folder.filename().wstring()};
  const DWORD library = GetFileAttributesW(RuntimeLibraryPath(folder).c_str());
  if (!IsUsableRuntimeVersion(runtime.version) || library == INVALID_FILE_ATTRIBUTES ||
      (library & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  return runtime;
}

std::optional<EnvironmentStarter> StartThroughRuntime(const InstalledRuntime& runtime) {
  // A full path, and the runtime's own folder searched for what it needs.
  const HMODULE library = LoadLibraryExW(RuntimeLibraryPath(runtime.version_folder).c_str(),
                                         nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  FARPROC entry =
      library ? GetProcAddress(library, "CreateWebViewEnvironmentWithOptionsInternal") : nullptr;
  if (entry == nullptr) {
    if (library != nullptr) FreeLibrary(library);
    return std::nullopt;
  }
  // The library stays loaded as long as the program runs.
  const auto start = reinterpret_cast<RuntimeEntryFunction>(reinterpret_cast<void*>(entry));
  return EnvironmentStarter([start](PCWSTR user_data_folder, auto* handler) {
    return start(true, kInstalledRuntime, user_data_folder, nullptr, handler);
  });
}

std::optional<EnvironmentStarter> StartThroughLoader(const std::filesystem::path& folder) {
  // A full path: the loader is never searched for where someone else could put one.
  const HMODULE library =
      LoadLibraryExW((folder / kLoaderFileName).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  FARPROC entry =
      library ? GetProcAddress(library, "CreateCoreWebView2EnvironmentWithOptions") : nullptr;
  if (entry == nullptr) {
    if (library != nullptr) FreeLibrary(library);
    return std::nullopt;
  }
  const auto start =
      reinterpret_cast<webview2::CreateEnvironmentFunction>(reinterpret_cast<void*>(entry));
  return EnvironmentStarter([start](PCWSTR user_data_folder, auto* handler) {
    return start(nullptr, user_data_folder, nullptr, handler);
  });
}

bool MessagesToStandardError() {
  wchar_t to_stderr[4] = {};
  return GetEnvironmentVariableW(L"TIDEWELL_MESSAGE_BOX_TO_STDERR", to_stderr, 4) == 1 &&
         to_stderr[0] == L'1';
}

void WriteMessage(std::string_view text) {
  std::fprintf(stderr, "%s\n%.*s\n", std::string(app_config::kProductName).c_str(),
               static_cast<int>(text.size()), text.data());
  std::fflush(stderr);
}

}  // namespace

std::filesystem::path RuntimeLibraryPath(const std::filesystem::path& version_folder) {
  // This program is built for x64 only.
  return version_folder / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

std::optional<InstalledRuntime> FindInstalledRuntime() {
  // Per machine the installer writes the 32-bit view (WOW6432Node on 64-bit
  // Windows), which is looked at first, as the runtime's own updater does;
  // per user, the user's own key.
  for (const auto& [root, view] :
       {std::pair{HKEY_LOCAL_MACHINE, DWORD{RRF_SUBKEY_WOW6432KEY}},
        std::pair{HKEY_LOCAL_MACHINE, DWORD{RRF_SUBKEY_WOW6464KEY}},
        std::pair{HKEY_CURRENT_USER, DWORD{0}}}) {
    if (auto runtime = RecordedRuntime(root, view)) return runtime;
  }
  return std::nullopt;
}

// The installed runtime's own entry point comes first, the SDK's loader
// beside the program second. The program is handed out as one file and
// deployed as one (the file association copies nothing else), so the
// built-in way is the one every user takes and the one the tests run; a
// loader DLL beside a downloaded program (the Downloads folder is shared by
// everything a browser saves) is loaded only when the built-in way finds no
// usable runtime. Then the loader may still know one this program does not:
// a runtime folder set by policy or a preview channel, or a later layout of
// the runtime's files.
std::optional<EnvironmentStarter> ReachRuntime(const std::filesystem::path& program_folder) {
  if (const auto runtime = FindInstalledRuntime()) {
    if (auto start = StartThroughRuntime(*runtime)) return start;
  }
  if (program_folder.empty()) return std::nullopt;
  return StartThroughLoader(program_folder);
}

std::string MissingRuntimeText() {
  return "这台电脑上没有找到 Microsoft Edge WebView2 运行时，" +
         std::string(app_config::kProductName) +
         "需要它来显示界面。\n\n"
         "请从微软官网下载并安装“WebView2 运行时”（常青版，Evergreen）：\n" +
         std::string(kRuntimeDownloadUrl) +
         "\n\n"
         "安装完成后，再打开本工具即可。";
}

void OfferRuntimeDownload() {
  const std::string text = MissingRuntimeText() + "\n\n现在在浏览器中打开下载页面吗？";
  bool open = false;
  if (MessagesToStandardError()) {
    WriteMessage(text);
    wchar_t answer[8] = {};
    open = GetEnvironmentVariableW(L"TIDEWELL_MESSAGE_BOX_ANSWER", answer, 8) == 3 &&
           std::wstring_view(answer) == L"yes";
  } else {
    open = MessageBoxW(nullptr, WideFromUtf8(text).c_str(),
                       WideFromUtf8(app_config::kProductName).c_str(),
                       MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND) == IDYES;
  }
  if (!open) return;
  const Status opened = OpenExternally(nullptr, kRuntimeDownloadUrl);
  if (!opened.ok()) ShowStartupMessage(opened.message());
}

void ShowStartupMessage(std::string_view text) {
  if (MessagesToStandardError()) return WriteMessage(text);
  MessageBoxW(nullptr, WideFromUtf8(text).c_str(), WideFromUtf8(app_config::kProductName).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace tidewell
