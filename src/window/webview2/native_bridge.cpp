#include "window/webview2/native_bridge.h"

#include <memory>

#include "platform/windows_text.h"
#include "shell/bridge_protocol.h"
#include "shell/url_policy.h"
#include "shell/window_calls.h"

namespace tidewell {
namespace {

// Sends a background command's progress to the page as events, through the
// window thread; called on the worker.
class PageProgress : public ProgressListener {
 public:
  PageProgress(AppWindow& window, std::string_view command) : window_(window), command_(command) {}
  void OnProgress(const ProgressCounts& counts) override {
    window_.Post([&window = window_, script = ProgressEventScript(command_, counts)] {
      if (window.web_view())
        window.web_view()->ExecuteScript(WideFromUtf8(script).c_str(), nullptr);
    });
  }

 private:
  AppWindow& window_;
  std::string command_;
};

}  // namespace

NativeBridge::NativeBridge(AppWindow& window, std::vector<std::string> command_line)
    : window_(window), pool_(kBackgroundThreads) {
  context_.command_line = std::move(command_line);
}

void NativeBridge::Attach() {
  auto* handler =
      MakeHandler<webview2::ICoreWebView2WebMessageReceivedEventHandler, webview2::ICoreWebView2*,
                  webview2::ICoreWebView2WebMessageReceivedEventArgs*>(
          [this](webview2::ICoreWebView2*,
                 webview2::ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR source = nullptr;
            LPWSTR text = nullptr;
            args->get_Source(&source);
            args->TryGetWebMessageAsString(&text);
            const std::string source_text = source ? Utf8FromWide(source) : std::string();
            const std::string message_text = text ? Utf8FromWide(text) : std::string();
            CoTaskMemFree(source);
            CoTaskMemFree(text);
            OnMessage(source_text, message_text);
            return S_OK;
          });
  webview2::EventRegistrationToken token{};
  window_.web_view()->add_WebMessageReceived(handler, &token);
  handler->Release();
}

void NativeBridge::OnMessage(const std::string& source, const std::string& text) {
  // A message that cannot say which call it is cannot be answered.
  auto numbered = ParseNumberedMessage(text);
  if (!numbered.ok()) return;
  const std::uint64_t id = numbered->id;
  if (!IsAppUri(source, kWebView2AppOrigin))
    return Reply(id, FailureReply("拒绝来自外部页面的调用"));
  auto message = ParseBridgeMessage(numbered->text);
  if (!message.ok()) return Reply(id, FailureReply(message.message()));
  if (message->name == "invoke") return Invoke(id, message->payload);
  HandleWindowCall(*message, window_, *context_.process_runner,
                   [this, id](const std::string& reply_text) { Reply(id, reply_text); });
}

void NativeBridge::Invoke(std::uint64_t id, const Json& payload) {
  InvokeCall call = TakeInvokeCall(payload, context_);
  if (call.background == nullptr) return Reply(id, call.reply);
  pool_.Post([this, id, command = call.background, arguments = std::move(call.arguments),
              context = context_]() mutable {
    PageProgress page_progress(window_, command->name);
    PacedProgress paced_progress(page_progress, kProgressEventInterval);
    context.progress = &paced_progress;
    CommandAnswer answer{false, "内部错误"};
    GuardCallback("background command", [&] { answer = RunCommand(*command, arguments, context); });
    window_.Post([this, id, reply = CommandReply(answer)] { Reply(id, reply); });
  });
}

void NativeBridge::Reply(std::uint64_t id, const std::string& reply_text) {
  if (window_.web_view()) {
    window_.web_view()->PostWebMessageAsString(WideFromUtf8(NumberedReply(id, reply_text)).c_str());
  }
}

}  // namespace tidewell
