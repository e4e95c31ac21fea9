// The page's calls into the program, as WebKitGTK carries them: each message
// arrives with a reply object of its own. The shell's BridgeEngine does the
// rest (commands on the main thread or its worker pool, progress, window
// operations, dialogs, the opener, one answer per call); this class gives it
// the GTK main thread and the web view. Messages are accepted only while the
// web view shows the app's own page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge_engine.h"
#include "window/gtk/app_window.h"

namespace tidewell {

class NativeBridge final : public BridgeTransport {
 public:
  // `command_line` is the process's command line as get_cli_args answers it.
  NativeBridge(AppWindow& window, std::vector<std::string> command_line);
  NativeBridge(const NativeBridge&) = delete;
  NativeBridge& operator=(const NativeBridge&) = delete;

  // Registers the message handler with the web view's content manager.
  void Attach(WebKitUserContentManager* manager);

  // BridgeTransport: an idle task of the GTK main loop; the page's web view.
  bool PostToWindow(std::function<void()> task) override;
  void EvaluateScript(const std::string& script) override;

 private:
  static gboolean OnMessage(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self);

  AppWindow& window_;
  // Makes the values of replies; used on the main thread only. Made on first
  // use, once WebKit has set up the JavaScript engine its way.
  std::unique_ptr<JSCContext, void (*)(gpointer)> reply_context_{nullptr, g_object_unref};
  // Last member: destroyed first, while the window and the reply context are
  // still there for the answers of commands that finish.
  BridgeEngine engine_;
};

}  // namespace tidewell
