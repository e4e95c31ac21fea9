// The page's calls that are not commands ("window.*", "dialog.*",
// "opener.*"), handled the same way by every window program. Toolkit-free.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/result.h"
#include "platform/process.h"
#include "shell/bridge_protocol.h"
#include "shell/command_table.h"
#include "shell/window_host.h"

namespace tidewell {

// Sends one reply text (SuccessReply / FailureReply) to the page.
using ReplySender = std::function<void(const std::string& reply_text)>;

// Handles `message` (any name but "invoke") through `window`, answering
// through `send` exactly once: at once, or for a file dialog when the user has
// chosen. "window.close" answers before the window closes. Unknown names and
// malformed payloads get a failure reply. `runner` starts the file manager for
// "opener.revealItemInDir".
void HandleWindowCall(const BridgeMessage& message, WindowHost& window, ProcessRunner& runner,
                      const ReplySender& send);

// Background threads of a window program: enough for a backup, a restore and
// an update check at once; more wait.
inline constexpr int kBackgroundThreads = 4;
// How often a running command's progress reaches the page: ten reports a
// second are plenty for a progress fill.
inline constexpr std::chrono::milliseconds kProgressEventInterval{100};

// The page's "invoke" call with `payload`: a command that runs in the
// background with its arguments, or else the reply to send at once (a
// window-thread command's answer, the dispatcher's answer for an unknown
// name, or why the payload is refused).
struct InvokeCall {
  const Command* background = nullptr;
  Json arguments;
  std::string reply;
};
InvokeCall TakeInvokeCall(const Json& payload, CommandContext& context);

// The reply text of a command's answer and of a window operation's status.
std::string CommandReply(const CommandAnswer& answer);
std::string StatusReply(const Status& status);

}  // namespace tidewell
