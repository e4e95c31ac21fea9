// The page's calls into the program on Windows: commands of the command
// table, window operations, file dialogs and the opener, each answered exactly
// once with a numbered reply message (see shell/bridge_protocol.h).
//
// Window-thread commands run at once on the window thread; background
// commands run on a small worker pool and their answers and progress are
// handed back to the window thread, which alone talks to the web view.
// Messages are accepted only from the app's own origin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/command_table.h"
#include "shell/worker_pool.h"
#include "window/webview2/app_window.h"

namespace tidewell {

class NativeBridge {
 public:
  // `command_line` is the process's command line as get_cli_args answers it.
  NativeBridge(AppWindow& window, std::vector<std::string> command_line);
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  // Starts listening to the web view's messages; once it exists.
  void Attach();

 private:
  void OnMessage(const std::string& source, const std::string& text);
  void Invoke(std::uint64_t id, const Json& payload);
  // Sends the reply to call `id`; on the window thread.
  void Reply(std::uint64_t id, const std::string& reply_text);

  AppWindow& window_;
  CommandContext context_;  // for window-thread commands; background ones get a copy
  // Last member: destroyed first, it lets running commands finish while the
  // rest of the bridge is still there.
  WorkerPool pool_;
};

}  // namespace tidewell
