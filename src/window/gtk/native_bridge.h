// The page's calls into the program: commands of the command table, window
// operations, file dialogs and the URL opener, each answered exactly once.
//
// Window-thread commands run at once on the GTK main thread; background
// commands run on a small worker pool and their answers are handed back to the
// main thread, which alone talks to the web view. Messages are accepted only
// while the web view shows the app's own page.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/bridge_protocol.h"
#include "shell/command_table.h"
#include "window/gtk/app_window.h"

namespace tidewell {

class PendingReply;

class NativeBridge {
 public:
  // `command_line` is the process's command line as get_cli_args answers it.
  NativeBridge(AppWindow& window, std::vector<std::string> command_line);
  // Waits for background commands that are running; queued ones never start.
  ~NativeBridge();
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  // Registers the message handler with the web view's content manager.
  void Attach(WebKitUserContentManager* manager);

 private:
  static gboolean OnMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);
  void Handle(const BridgeMessage& message, PendingReply reply);
  void Invoke(const Json& payload, PendingReply reply);

  AppWindow& window_;
  CommandContext context_;  // for window-thread commands; background ones get a copy
  GThreadPool* pool_ = nullptr;
  // Makes the values of replies; used on the main thread only.
  JSCContext* reply_context_ = nullptr;
};

}  // namespace tidewell
