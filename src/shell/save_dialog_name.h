// The name a save dialog answers with. The page offers its own file type in
// the dialog's filters; a name typed without that type's extension would
// save a file that the program's open dialog and the desktop's file type
// never show again. So the extension is added, as Windows' dialog does with
// its default extension. Toolkit-free, so it is tested without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge_protocol.h"

namespace tidewell {

// `chosen` when its file name already ends in one of the filters'
// extensions (ASCII case ignored) or when the first filter offers none or
// "*"; otherwise `chosen` with the first filter's first extension added
// (after a dot, unless the name already ends in one).
std::string WithSaveExtension(std::string_view chosen, const std::vector<FileFilter>& filters);

}  // namespace tidewell
