// Stands in for WebView2Loader.dll where no WebView2 runtime can run (Wine):
// its entry point answers like a loader whose runtime fails to start, so the
// window program's path from a found runtime to a failed start can be run.
// TIDEWELL_LOADER_REFUSES=1 makes the call itself fail instead of its
// completion handler hearing of the failure.
#include <windows.h>

#include "window/webview2/webview2_interfaces.h"

using tidewell::webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, IUnknown*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  wchar_t refuses[4] = {};
  if (GetEnvironmentVariableW(L"TIDEWELL_LOADER_REFUSES", refuses, 4) == 1 && refuses[0] == L'1') {
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  handler->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
  return S_OK;
}
