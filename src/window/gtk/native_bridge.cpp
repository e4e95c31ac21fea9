#include "window/gtk/native_bridge.h"

#include <memory>
#include <utility>

#include "shell/callback_guard.h"
#include "shell/window_calls.h"

namespace tidewell {

// The answer to one page call: sent exactly once, on the main thread. A reply
// that is dropped unsent answers with an error, so a page promise never hangs.
//
// The answer's value is made in the bridge's own JavaScript context. The
// context an incoming message arrives in belongs to WebKit, which shares it
// and releases it on its own schedule; holding it (or a value of it) while a
// background command runs is what once made the idle window crash inside the
// JavaScript engine.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* reply_context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(reply_context))) {}
  PendingReply(PendingReply&& other) noexcept
      : reply_(std::exchange(other.reply_, nullptr)),
        context_(std::exchange(other.context_, nullptr)) {}
  PendingReply& operator=(PendingReply&&) = delete;
  ~PendingReply() {
    if (reply_ == nullptr) return;
    GuardCallback("unanswered page call", [this] { Send(FailureReply("调用未得到应答")); });
    Release();  // only when even the failure could not be sent
  }

  void Send(const std::string& reply_text) {
    if (reply_ == nullptr) return;
    JSCValue* value = jsc_value_new_string(context_, reply_text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
    Release();
  }

 private:
  void Release() {
    if (reply_ != nullptr) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
    if (context_ != nullptr) g_object_unref(std::exchange(context_, nullptr));
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

namespace {

// A progress report on its way from a worker to the page; it holds the web
// view so the view outlives the report.
struct ProgressScript {
  WebKitWebView* web_view;
  std::string script;
};

gboolean RunProgressScript(gpointer data) {
  std::unique_ptr<ProgressScript> report(static_cast<ProgressScript*>(data));
  GuardCallback("progress report", [&] {
    webkit_web_view_evaluate_javascript(report->web_view, report->script.c_str(), -1, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
  g_object_unref(report->web_view);
  return G_SOURCE_REMOVE;
}

// Sends a background command's progress to the page as events, on the main
// thread; called on the worker.
class PageProgress : public ProgressListener {
 public:
  PageProgress(WebKitWebView* web_view, std::string_view command)
      : web_view_(web_view), command_(command) {}
  void OnProgress(const ProgressCounts& counts) override {
    g_object_ref(web_view_);
    g_idle_add_full(G_PRIORITY_DEFAULT, RunProgressScript,
                    new ProgressScript{web_view_, ProgressEventScript(command_, counts)}, nullptr);
  }

 private:
  WebKitWebView* web_view_;
  std::string command_;
};

// A background command on its way: filled on a worker, answered on the main
// thread. The reply is never touched on the worker.
struct BackgroundCall {
  BackgroundCall(const Command* command, Json arguments, CommandContext context, PendingReply reply,
                 WebKitWebView* web_view)
      : command(command),
        arguments(std::move(arguments)),
        context(std::move(context)),
        reply(std::move(reply)),
        page_progress(web_view, command->name),
        paced_progress(page_progress, kProgressEventInterval) {
    this->context.progress = &paced_progress;
  }

  const Command* command;
  Json arguments;
  CommandContext context;
  PendingReply reply;
  PageProgress page_progress;
  PacedProgress paced_progress;
  CommandAnswer answer{false, "内部错误"};
};

gboolean AnswerBackgroundCall(gpointer data) {
  std::unique_ptr<BackgroundCall> call(static_cast<BackgroundCall*>(data));
  GuardCallback("command answer", [&] { call->reply.Send(CommandReply(call->answer)); });
  return G_SOURCE_REMOVE;
}

void RunBackgroundCall(gpointer data, gpointer) {
  auto* call = static_cast<BackgroundCall*>(data);
  GuardCallback("background command", [call] {
    call->answer = RunCommand(*call->command, call->arguments, call->context);
  });
  g_idle_add_full(G_PRIORITY_DEFAULT, AnswerBackgroundCall, call, nullptr);
}

}  // namespace

NativeBridge::NativeBridge(AppWindow& window, std::vector<std::string> command_line)
    : window_(window) {
  context_.command_line = std::move(command_line);
  pool_ = g_thread_pool_new(RunBackgroundCall, nullptr, kBackgroundThreads, FALSE, nullptr);
}

NativeBridge::~NativeBridge() {
  // Commands that are running finish (a restore must not stop half way);
  // their answers have no page to go to any more.
  g_thread_pool_free(pool_, TRUE, TRUE);
  if (reply_context_ != nullptr) g_object_unref(reply_context_);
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
  // Whatever fails below, the reply is answered: an unsent PendingReply
  // answers with an error as it goes out of scope.
  // Made on first use, once WebKit has set up the JavaScript engine its way.
  if (bridge->reply_context_ == nullptr) bridge->reply_context_ = jsc_context_new();
  GuardCallback("page call", [&] {
    PendingReply pending(reply, bridge->reply_context_);
    if (!bridge->window_.ShowsAppPage()) return pending.Send(FailureReply("拒绝来自外部页面的调用"));
    // The message's value is read here and now; neither it nor its context
    // is kept.
    const std::unique_ptr<gchar, decltype(&g_free)> text(
        jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr, g_free);
    auto message = ParseBridgeMessage(text ? text.get() : "");
    if (!message.ok()) return pending.Send(FailureReply(message.message()));
    bridge->Handle(*message, std::move(pending));
  });
  return TRUE;
}

void NativeBridge::Invoke(const Json& payload, PendingReply reply) {
  InvokeCall call = TakeInvokeCall(payload, context_);
  if (call.background == nullptr) return reply.Send(call.reply);
  g_thread_pool_push(pool_,
                     new BackgroundCall(call.background, std::move(call.arguments), context_,
                                        std::move(reply), window_.web_view()),
                     nullptr);
}

void NativeBridge::Handle(const BridgeMessage& message, PendingReply reply) {
  if (message.name == "invoke") return Invoke(message.payload, std::move(reply));
  // A dialog answers later: the reply lives as long as the dialog needs it,
  // and answers with an error should nothing send it.
  auto shared = std::make_shared<PendingReply>(std::move(reply));
  HandleWindowCall(message, window_, *context_.process_runner,
                   [shared](const std::string& reply_text) { shared->Send(reply_text); });
}

}  // namespace tidewell
