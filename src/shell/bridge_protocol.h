// What travels between the page and the window program.
//
// The window injects NativeShellScript() into the page before any page script
// runs; it defines `window.nativeShell` (the page's only way to the native
// side), turns presses on `data-drag-region` elements into window drags and
// sends links meant for a new window to the default browser. Every call posts
// one message, JSON text {"name": ..., "payload": {...}}, to the script
// message handler kMessageHandlerName and gets exactly one reply, JSON text
// {"ok": true, "value": ...} or {"ok": false, "error": "<text>"}; the script
// resolves the call's promise with the value or rejects it with the text.
//
// WebView2 cannot answer a message the way WebKitGTK does; there the script
// numbers each call, posting {"id": N, "message": <message text>}, and the
// window posts back {"id": N, "reply": <reply text>}.
//
// While a background command runs, the window may run ProgressEventScript in
// the page: a "tidewell:progress" event whose detail says how far that
// command got.
//
// Toolkit-free: each window only moves the texts; shell/bridge_engine.h
// answers them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/progress.h"
#include "base/result.h"

namespace tidewell {

inline constexpr std::string_view kMessageHandlerName = "tidewell";

// The script that defines window.nativeShell.
std::string_view NativeShellScript();

struct BridgeMessage {
  std::string name;  // "invoke", "window.show", "dialog.open", "opener.openUrl", ...
  Json payload;      // always an object
};

// Dispatches window event "tidewell:progress" with detail {"command": NAME,
// "entriesDone", "entriesTotal", "bytesDone", "bytesTotal"}.
std::string ProgressEventScript(std::string_view command, const ProgressCounts& counts);

// Reads one message; a missing payload counts as {}.
Result<BridgeMessage> ParseBridgeMessage(std::string_view text);

// A numbered message of the WebView2 transport: the number, whole and not
// negative, and the message text inside, which ParseBridgeMessage reads.
struct NumberedMessage {
  std::uint64_t id = 0;
  std::string text;
};
Result<NumberedMessage> ParseNumberedMessage(std::string_view text);
std::string NumberedReply(std::uint64_t id, std::string_view reply_text);

std::string SuccessReply(const Json& value);
std::string FailureReply(std::string_view error_text);

// The requested size of "window.setSize": whole logical pixels, 1 to 16384.
struct WindowSize {
  int width = 0;
  int height = 0;
};
Result<WindowSize> ParseWindowSize(const Json& payload);

// Options of "dialog.open" and "dialog.save"; every member may be absent.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot, e.g. "qvl"
};
struct FileDialogOptions {
  std::string title;
  std::vector<FileFilter> filters;
  bool multiple = false;     // open: several files, answered as an array
  std::string default_path;  // save: proposed file name, possibly with a folder
};
Result<FileDialogOptions> ParseFileDialogOptions(const Json& payload);

// Why a path or address from the page is refused: a NUL byte would silently
// cut it short where it meets the system.
inline constexpr char kNulInPathText[] = "路径中含有 NUL 字符";

// The text member `key` of a payload, for "opener.openUrl" ("url") and
// "opener.revealItemInDir" ("path"). Text with a NUL byte is refused.
Result<std::string> PayloadText(const Json& payload, std::string_view key);

}  // namespace tidewell
