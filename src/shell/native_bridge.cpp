/*
 * Carries calls from the page's script to the window and the command table, and gives each one a
 * reply. Attach connects a WebKit script message handler; OnMessage turns away pages that are not
 * the app's, parses the text and passes it to Handle, which serves window, dialog and opener calls
 * itself and gives "invoke" to Invoke. Commands bound to the window thread run there and then; the
 * others go to a worker pool and come back through an idle callback. The reply moves along this
 * path, so whoever holds it last has to send it.
 */
#include "shell/native_bridge.h"

#include <memory>
#include <utility>

#include "platform/file_manager.h"
#include "shell/desktop_services.h"

namespace tidewell {

// The answer to one page call: sent exactly once, on the main thread. A reply
// that is dropped unsent answers with an error, so a page promise never hangs.
class PendingReply {
 public:
  // Takes its own references, since the reply and context passed in are only borrowed from the
  // signal handler and the answer may come long after it has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  // The source is left with null pointers, so its destructor sends nothing and only the new owner
  // can answer.
  PendingReply(PendingReply&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)),
        context_(std::exchange(other.context_, nullptr)) {}
  PendingReply& operator=(PendingReply&&) = delete;
  ~PendingReply() {
    if (reply_ != nullptr) Send(FailureReply("调用未得到应答"));
  }

  void Send(const std::string& reply_text) {
    // A second Send, or one on a moved-from object, is ignored; this keeps the answer to one.
    if (reply_ == nullptr) return;
    JSCValue* value = jsc_value_new_string(context_, reply_text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    g_object_unref(std::exchange(context_, nullptr));
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

namespace {

// A failed command may carry any JSON value, but FailureReply takes text: a string goes out
// without its quotes, anything else in compact JSON form.
std::string CommandReply(const CommandAnswer& answer) {
  if (answer.ok) return SuccessReply(answer.value);
  return FailureReply(answer.value.is_string() ? answer.value.get<std::string>()
                                               : CompactJsonText(answer.value));
}

std::string StatusReply(const Status& status) {
  return status.ok() ? SuccessReply(nullptr) : FailureReply(status.message());
}

// A background command on its way: filled on a worker, answered on the main thread.
struct BackgroundCall {
  const Command* command;
  Json arguments;
  CommandContext context;
  PendingReply reply;
  CommandAnswer answer;
};

// Runs on a pool thread. Ownership of the call passes to the idle callback, so nothing here may
// touch it after g_idle_add_full: the main loop may already have deleted it.
void RunBackgroundCall(gpointer data, gpointer) {
  auto* call = static_cast<BackgroundCall*>(data);
  call->answer = RunCommand(*call->command, call->arguments, call->context);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<BackgroundCall> call(static_cast<BackgroundCall*>(data));
        call->reply.Send(CommandReply(call->answer));
        return G_SOURCE_REMOVE;
      },
      call, nullptr);
}

// Enough for a backup, a restore and an update check at once; more wait.
constexpr int kWorkerThreads = 4;

}  // namespace

NativeBridge::NativeBridge(AppWindow& window, std::vector<std::string> command_line)
    : window_(window) {
  context_.command_line = std::move(command_line);
  // The pool gets no bridge pointer: each call carries what it needs, so a late answer doesn't
  // depend on the bridge still existing.
  pool_ = g_thread_pool_new(RunBackgroundCall, nullptr, kWorkerThreads, FALSE, nullptr);
}

NativeBridge::~NativeBridge() {
  // Commands that are running finish (a restore must not stop half way);
  // their answers have no page to go to any more.
  g_thread_pool_free(pool_, TRUE, TRUE);
}

void NativeBridge::Attach(WebKitUserContentManager* manager) {
  const std::string name(kMessageHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, name.c_str(),
                                                                         nullptr);
  g_signal_connect(manager, ("script-message-with-reply-received::" + name).c_str(),
                   G_CALLBACK(OnMessage), this);
}

gboolean NativeBridge::OnMessage(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* bridge = static_cast<NativeBridge*>(self);
  PendingReply pending(reply, jsc_value_get_context(value));
  if (!bridge->window_.ShowsAppPage()) {
    pending.Send(FailureReply("拒绝来自外部页面的调用"));
    return TRUE;
  }
  gchar* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  auto message = ParseBridgeMessage(text ? text : "");
  g_free(text);
  if (!message.ok()) {
    pending.Send(FailureReply(message.message()));
    return TRUE;
  }
  bridge->Handle(*message, std::move(pending));
  return TRUE;
}

void NativeBridge::Invoke(const Json& payload, PendingReply reply) {
  auto name = PayloadText(payload, "command");
  if (!name.ok()) return reply.Send(FailureReply(name.message()));
  const auto found = payload.find("args");
  const Json arguments = found != payload.end() ? *found : Json::object();
  const Command* command = FindCommand(*name);
  if (command == nullptr || command->thread == CommandThread::kWindow) {
    // Unknown names get the dispatcher's own answer.
    return reply.Send(CommandReply(Dispatch(*name, arguments, context_)));
  }
  // The context is copied, so a worker does not share the object that window commands use, and the
  // command is kept by address, so its table entry must outlive the call.
  g_thread_pool_push(pool_, new BackgroundCall{command, arguments, context_, std::move(reply), {}},
                     nullptr);
}

void NativeBridge::Handle(const BridgeMessage& message, PendingReply reply) {
  const std::string& name = message.name;
  const Json& payload = message.payload;
  if (name == "invoke") return Invoke(payload, std::move(reply));

  if (name == "window.show") {
    window_.Show();
  } else if (name == "window.setFocus") {
    window_.Focus();
  } else if (name == "window.minimize") {
    window_.Minimize();
  } else if (name == "window.close") {
    // Answered before closing, as the page may be gone once Close returns.
    reply.Send(SuccessReply(nullptr));
    return window_.Close();
  } else if (name == "window.setSize") {
    auto size = ParseWindowSize(payload);
    if (!size.ok()) return reply.Send(FailureReply(size.message()));
    window_.SetSize(*size);
  } else if (name == "window.startDragging") {
    return reply.Send(StatusReply(window_.StartDragging()));
  } else if (name == "dialog.open" || name == "dialog.save") {
    auto options = ParseFileDialogOptions(payload);
    if (!options.ok()) return reply.Send(FailureReply(options.message()));
    // The reply can only be moved, so a shared pointer lets the callback be copied; if the
    // callback is destroyed without being run, the last copy's destructor answers with an error.
    auto shared = std::make_shared<PendingReply>(std::move(reply));
    return ShowFileDialog(window_.window(),
                          name == "dialog.open" ? FileDialogKind::kOpen : FileDialogKind::kSave,
                          *options, [shared](Json chosen) { shared->Send(SuccessReply(chosen)); });
  } else if (name == "opener.openUrl") {
    auto url = PayloadText(payload, "url");
    if (!url.ok()) return reply.Send(FailureReply(url.message()));
    return reply.Send(StatusReply(OpenExternally(window_.window(), *url)));
  } else if (name == "opener.revealItemInDir") {
    auto path = PayloadText(payload, "path");
    if (!path.ok()) return reply.Send(FailureReply(path.message()));
    return reply.Send(StatusReply(RevealInFileManager(*path, *context_.process_runner)));
  } else {
    return reply.Send(FailureReply("未知的桥接调用: " + name));
  }
  // Reached only by window calls that have nothing to report; the other branches have answered and
  // returned.
  reply.Send(SuccessReply(nullptr));
}

}  // namespace tidewell
