// The page's calls that are not commands ("window.*", "dialog.*",
// "opener.*"), handled the same way by every window program. Toolkit-free.
#pragma once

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

// The reply text of a command's answer and of a window operation's status.
std::string CommandReply(const CommandAnswer& answer);
std::string StatusReply(const Status& status);

}  // namespace tidewell
