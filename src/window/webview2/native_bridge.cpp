/*
 * Carries calls between the page and the BridgeEngine over WebView2's string messages. An incoming
 * message is split into its call number and body, the body goes to the engine with a verdict on
 * its origin, and the engine's answer returns through Reply() under the same number. Attach()
 * needs an existing web view; sending without one does nothing.
 */
#include "window/webview2/native_bridge.h"

#include "platform/windows_text.h"
#include "shell/bridge_protocol.h"
#include "shell/url_policy.h"

namespace tidewell {

NativeBridge::NativeBridge(AppWindow& window, std::vector<std::string> command_line)
    : window_(window),
      engine_(*this, window, CommandContext{.command_line = std::move(command_line)}) {}

void NativeBridge::Attach() {
  auto* handler =
      MakeHandler<webview2::ICoreWebView2WebMessageReceivedEventHandler, webview2::ICoreWebView2*,
                  webview2::ICoreWebView2WebMessageReceivedEventArgs*>(
          [this](webview2::ICoreWebView2*,
                 webview2::ICoreWebView2WebMessageReceivedEventArgs* args) {
            // Both start as null so that a getter that fails leaves an empty string; CoTaskMemFree
            // accepts null.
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

bool NativeBridge::PostToWindow(std::function<void()> task) { return window_.Post(std::move(task)); }

void NativeBridge::EvaluateScript(const std::string& script) {
  // The null handler means that the script's result is not reported back.
  if (window_.web_view()) window_.web_view()->ExecuteScript(WideFromUtf8(script).c_str(), nullptr);
}

void NativeBridge::OnMessage(const std::string& source, const std::string& text) {
  // A message that cannot say which call it is cannot be answered.
  auto numbered = ParseNumberedMessage(text);
  if (!numbered.ok()) return;
  const std::uint64_t id = numbered->id;
  // The origin verdict is passed on with the message, not acted on here. The callback keeps `id`,
  // so answers may come in a different order from the calls.
  engine_.Receive(numbered->text, IsAppUri(source, kWebView2AppOrigin),
                  PageReply([this, id](const std::string& reply_text) { Reply(id, reply_text); }));
}

void NativeBridge::Reply(std::uint64_t id, const std::string& reply_text) {
  if (window_.web_view()) {
    window_.web_view()->PostWebMessageAsString(WideFromUtf8(NumberedReply(id, reply_text)).c_str());
  }
}

}  // namespace tidewell
