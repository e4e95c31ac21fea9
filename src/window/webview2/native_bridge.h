// The page's calls into the program, as WebView2 carries them: numbered
// messages both ways (see shell/bridge_protocol.h), accepted only from the
// app's own origin. The shell's BridgeEngine does the rest (commands on the
// window thread or its worker pool, progress, window operations, dialogs, the
// opener, one answer per call); this class gives it the window thread and the
// web view.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/bridge_engine.h"
#include "window/webview2/app_window.h"

namespace tidewell {

class NativeBridge final : public BridgeTransport {
 public:
  // `command_line` is the process's command line as get_cli_args answers it.
  NativeBridge(AppWindow& window, std::vector<std::string> command_line);
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  // Starts listening to the web view's messages; once it exists.
  void Attach();

  // BridgeTransport: the window's own message queue; the page's web view.
  bool PostToWindow(std::function<void()> task) override;
  void EvaluateScript(const std::string& script) override;

 private:
  void OnMessage(const std::string& source, const std::string& text);
  // Sends the reply to call `id`; on the window thread.
  void Reply(std::uint64_t id, const std::string& reply_text);

  AppWindow& window_;
  // Last member: destroyed first, while the window is still there for the
  // answers of commands that finish.
  BridgeEngine engine_;
};

}  // namespace tidewell
