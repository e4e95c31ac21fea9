// What the Windows build installs: it is built for x86-64 only, so a 64-bit
// PE image for x86-64.
#include "update/program_file.h"

namespace tidewell {

Result<ProgramKind> ThisSystemsProgramKind() {
  return ProgramKind{ExecutableFormat::kPe, 0x8664, 64, false};
}

std::string_view DownloadAddressMember() { return "win_url"; }

}  // namespace tidewell
