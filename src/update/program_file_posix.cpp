// What the Linux build installs: an ELF program like the one running, so a
// download for another architecture or system never replaces it.
#include "platform/program_path.h"
#include "update/program_file.h"

namespace tidewell {

Result<ProgramKind> ThisSystemsProgramKind() {
  const auto running = RunningProgramPath();
  if (!running.ok()) return running.error();
  auto file = RealFileSystem().OpenForReading(*running);
  if (!file.ok()) return file.error();
  std::string header(kProgramHeaderSize, '\0');
  const auto read = (*file)->ReadAt(0, header.data(), header.size());
  if (!read.ok()) return read.error();
  header.resize(*read);
  const auto kind = ProgramKindOf(header);
  if (!kind) return Error{"the running program is no ELF executable"};
  return *kind;
}

std::string_view DownloadAddressMember() { return "linux_url"; }

}  // namespace tidewell
