#include "platform/file_manager.h"

#include "base/path_text.h"

namespace tidewell {

// Explorer opens the containing folder with the item selected; it copes with
// a missing path in its own way. It splits its arguments at commas too, so the
// path is always quoted, with or without blanks ("D:\a,b\x.qvl" stays whole).
Status RevealInFileManager(const std::filesystem::path& path, ProcessRunner& runner) {
  return runner.StartDetached({"explorer", "/select,\"" + PathToUtf8(path) + "\""});
}

}  // namespace tidewell
