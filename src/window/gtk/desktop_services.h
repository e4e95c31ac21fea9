// The desktop services the page reaches through the window: native open and
// save dialogs, and the default handler for web, mail and telephone addresses.
// GTK only; called on the window's thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "shell/bridge_protocol.h"
#include "shell/window_host.h"

namespace tidewell {

// Shows a modal file dialog for `parent` and calls `done` once, on the
// window's thread, with the chosen path (an array of paths for an open dialog
// with `multiple`), or null when the user cancelled.
void ShowFileDialog(GtkWindow* parent, FileDialogKind kind, const FileDialogOptions& options,
                    std::function<void(Json)> done);

// Opens `uri` with the desktop's default handler when MayOpenExternally()
// allows it; fails with a message otherwise or when no handler could start.
Status OpenExternally(GtkWindow* parent, std::string_view uri);

}  // namespace tidewell
