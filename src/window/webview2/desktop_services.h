// The desktop services the page reaches through the window on Windows: the
// system's open and save dialogs, and the default handler for web, mail and
// telephone addresses. Called on the window's thread (a COM apartment).
#pragma once

#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "platform/windows_api.h"
#include "shell/bridge_protocol.h"
#include "shell/window_host.h"

namespace tidewell {

// Shows a modal file dialog owned by `parent` and answers with the chosen
// path (an array for an open dialog with `multiple`), or null when the user
// cancelled or the dialog could not be shown.
Json ShowFileDialog(HWND parent, FileDialogKind kind, const FileDialogOptions& options);

// Opens `uri` with the default handler when MayOpenExternally() allows it.
Status OpenExternally(HWND parent, std::string_view uri);

}  // namespace tidewell
