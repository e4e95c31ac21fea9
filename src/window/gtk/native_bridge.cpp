#include "window/gtk/native_bridge.h"

#include <utility>

#include "shell/bridge_protocol.h"
#include "shell/callback_guard.h"

namespace tidewell {
namespace {

// WebKit's reply object for one message, and the JavaScript context its
// answer's value is made in; released on the main thread.
//
// The value is made in the bridge's own context. The context an incoming
// message arrives in belongs to WebKit, which shares it and releases it on its
// own schedule; holding it (or a value of it) while a background command runs
// is what once made the idle window crash inside the JavaScript engine.
class HeldReply {
 public:
  HeldReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }

  void Return(const std::string& reply_text) {
    JSCValue* value = jsc_value_new_string(context_, reply_text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean RunTask(gpointer data) {
  GuardCallback("window task", [data] { (*static_cast<std::function<void()>*>(data))(); });
  return G_SOURCE_REMOVE;
}

void DeleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

NativeBridge::NativeBridge(AppWindow& window, std::vector<std::string> command_line)
    : window_(window), engine_(*this, window, CommandContext{.command_line = std::move(command_line)}) {}

void NativeBridge::Attach(WebKitUserContentManager* manager) {
  const std::string name(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + name).c_str(),
                   G_CALLBACK(OnMessage), this);
}

bool NativeBridge::PostToWindow(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunTask, new std::function<void()>(std::move(task)),
                  DeleteTask);
  return true;
}

void NativeBridge::EvaluateScript(const std::string& script) {
  if (window_.web_view() == nullptr) return;
  webkit_web_view_evaluate_javascript(window_.web_view(), script.c_str(), -1, nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

gboolean NativeBridge::OnMessage(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<NativeBridge*>(self);
  GuardCallback("page call", [&] {
    if (!bridge->reply_context_) bridge->reply_context_.reset(jsc_context_new());
    auto held = std::make_shared<HeldReply>(reply, bridge->reply_context_.get());
    // Whatever fails below, the reply is answered: an unsent PageReply
    // answers with an error as it goes out of scope.
    PageReply pending([held](const std::string& reply_text) { held->Return(reply_text); });
    // The message's value is read here and now; neither it nor its context
    // is kept.
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr, g_free);
    bridge->engine_.Receive(text ? text.get() : "", bridge->window_.ShowsAppPage(),
                            std::move(pending));
  });
  return TRUE;
}

}  // namespace tidewell
