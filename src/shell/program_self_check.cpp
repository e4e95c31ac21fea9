/*
 * Stops at the first fault, looking for the entry page and then unpacking the files in table
 * order; the answer is written last, so it appears only after a full pass.
 */
#include "shell/program_self_check.h"

#include <iostream>

#include "base/app_config.h"
#include "update/self_check.h"

namespace tidewell {

int RunSelfCheck(std::ostream& out, std::span<const EmbeddedFile> ui_files) {
  if (!ui_files.empty() && FindUiFile(ui_files, "/") == nullptr) {
    std::cerr << "self-check: the front end has no entry page\n";
    return 1;
  }
  for (const EmbeddedFile& file : ui_files) {
    if (const auto inflated = InflateGzip(file.gzip_data); !inflated.ok()) {
      std::cerr << "self-check: " << file.path << " is damaged: " << inflated.message() << "\n";
      return 1;
    }
  }
  out << SelfCheckAnswer(app_config::kVersion) << std::flush;
  // A write error shows in the stream's state after the flush.
  return out ? 0 : 1;
}

}  // namespace tidewell
