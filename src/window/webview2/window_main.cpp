// tidewell.exe: the window program on Windows. Finds the WebView2 runtime
// (or offers its download page), opens the one window with the embedded front end and
// serves the page's calls until the window is closed.
//
// The command line is the page's business (get_cli_args answers it
// unchanged, as UTF-8): a double-clicked archive arrives as --restore <path>.
#include <objbase.h>
#include <stdlib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/path_text.h"
#include "platform/local_time.h"
#include "platform/program_path.h"
#include "platform/windows_text.h"
#include "shell/program_self_check.h"
#include "update/self_check.h"
#include "window/webview2/app_window.h"
#include "window/webview2/native_bridge.h"
#include "window/webview2/webview2_runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace tidewell;
  ReadTimeZoneOnce();
  std::vector<std::string> command_line;
  for (int i = 0; i < __argc; ++i) command_line.push_back(Utf8FromWide(__wargv[i]));
  // Run by the update before it installs this program; needs no runtime.
  if (command_line.size() == 2 && command_line[1] == kSelfCheckOption) {
    return RunSelfCheck(std::cout, EmbeddedUiFiles());
  }

  // The web view lives in a single-threaded apartment on this thread; the
  // shell's browser opener wants one too.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const auto program = RunningProgramPath();
  auto start_environment = ReachRuntime(program.ok() ? program->parent_path() : "");
  if (!start_environment) {
    OfferRuntimeDownload();
    CoUninitialize();
    return 1;
  }

  int status = 1;
  {
    AppWindow window(std::move(*start_environment));
    NativeBridge bridge(window, std::move(command_line));
    if (window.Create([&bridge] { bridge.Attach(); })) {
      status = window.Run();
    } else {
      std::fputs("tidewell: cannot create the window\n", stderr);
    }
  }
  CoUninitialize();
  return status;
}
