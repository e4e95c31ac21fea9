/*
 * Turns one bridge message into at most one window operation and one reply. In HandleWindowCall,
 * operations without a result fall through to the null success at the end, while the other
 * branches return with their own reply, so no call is answered twice. Payloads are parsed before
 * the window is asked, so a malformed one changes nothing.
 */
#include "shell/window_calls.h"

#include "base/path_text.h"
#include "platform/file_manager.h"

namespace tidewell {

std::string CommandReply(const CommandAnswer& answer) {
  if (answer.ok) return SuccessReply(answer.value);
  // FailureReply takes text, so an error value that is not a string is sent as its JSON text.
  return FailureReply(answer.value.is_string() ? answer.value.get<std::string>()
                                               : CompactJsonText(answer.value));
}

std::string StatusReply(const Status& status) {
  return status.ok() ? SuccessReply(nullptr) : FailureReply(status.message());
}

void HandleWindowCall(const BridgeMessage& message, WindowHost& window, ProcessRunner& runner,
                      const ReplySender& send) {
  const std::string& name = message.name;
  const Json& payload = message.payload;
  if (name == "window.show") {
    window.Show();
  } else if (name == "window.setFocus") {
    window.Focus();
  } else if (name == "window.minimize") {
    window.Minimize();
  } else if (name == "window.close") {
    // Answered first because closing ends the program; the return skips the success reply at the
    // end.
    send(SuccessReply(nullptr));
    return window.Close();
  } else if (name == "window.setSize") {
    auto size = ParseWindowSize(payload);
    if (!size.ok()) return send(FailureReply(size.message()));
    window.SetSize(*size);
  } else if (name == "window.startDragging") {
    return send(StatusReply(window.StartDragging()));
  } else if (name == "dialog.open" || name == "dialog.save") {
    auto options = ParseFileDialogOptions(payload);
    if (!options.ok()) return send(FailureReply(options.message()));
    // `send` is captured by copy, since the dialog may finish after this function has returned and
    // the reference is gone. `options` also lives only until then.
    return window.ShowFileDialog(
        name == "dialog.open" ? FileDialogKind::kOpen : FileDialogKind::kSave, *options,
        [send](Json chosen) { send(SuccessReply(chosen)); });
  } else if (name == "opener.openUrl") {
    auto url = PayloadText(payload, "url");
    if (!url.ok()) return send(FailureReply(url.message()));
    return send(StatusReply(window.OpenExternally(*url)));
  } else if (name == "opener.revealItemInDir") {
    auto path = PayloadText(payload, "path");
    if (!path.ok()) return send(FailureReply(path.message()));
    return send(StatusReply(RevealInFileManager(PathFromUtf8(*path), runner)));
  } else {
    return send(FailureReply("未知的桥接调用: " + name));
  }
  send(SuccessReply(nullptr));
}

}  // namespace tidewell
