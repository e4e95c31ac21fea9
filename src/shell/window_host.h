// What a window program offers the page besides commands: the window
// operations of window.nativeShell.window, the native file dialogs and the
// opener. Each toolkit's window implements it (src/window/*); the bridge drives
// it through HandleWindowCall. Every member is called on the window's thread.
#pragma once

#include <functional>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "shell/bridge_protocol.h"

namespace tidewell {

enum class FileDialogKind { kOpen, kSave };

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  virtual void Show() = 0;
  virtual void Focus() = 0;
  virtual void Minimize() = 0;
  // Closing the window ends the program once the call has been answered.
  virtual void Close() = 0;
  virtual void SetSize(WindowSize size) = 0;
  // Moves the window with the pointer while the primary button pressed in the
  // page stays down; fails when no such press is held.
  virtual Status StartDragging() = 0;

  // Shows a modal file dialog and calls `done` once, on the window's thread,
  // with the chosen path (an array of paths for an open dialog with
  // `multiple`), or null when the user cancelled.
  virtual void ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                              std::function<void(Json)> done) = 0;

  // Opens `uri` in the desktop's default handler when MayOpenExternally()
  // allows it; fails with a message otherwise or when no handler could start.
  virtual Status OpenExternally(std::string_view uri) = 0;
};

}  // namespace tidewell
