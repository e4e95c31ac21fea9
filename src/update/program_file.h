// Whether a downloaded file may replace the program.
//
// An update must install a program that starts on this system or change
// nothing, so before the updater is started the download is checked: not
// empty, an executable of the kind this build is (ELF of the running
// program's architecture here, a 64-bit PE for x86-64 on Windows), and, when
// the version description publishes one, of the given SHA-256 digest. The
// formats are told apart by one table, so both systems' files are recognised
// (and tested) on either system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"

namespace tidewell {

enum class ExecutableFormat { kElf, kPe };

// What a program file needs from the system to start.
struct ProgramKind {
  ExecutableFormat format;
  std::uint16_t machine;  // ELF e_machine or PE Machine: 62 and 0x8664 are x86-64
  int bits;               // 32 or 64
  bool big_endian;
  bool operator==(const ProgramKind&) const = default;
};

// How many leading bytes ProgramKindOf needs at most.
inline constexpr std::size_t kProgramHeaderSize = 4096;

// The kind of program `header` (a file's first bytes) begins: an ELF
// executable or position-independent executable, or a PE image marked
// executable that is not a DLL. nullopt for anything else, truncated
// headers included.
std::optional<ProgramKind> ProgramKindOf(std::string_view header);

// The kind of program this build installs. Fails with the system's error
// text when it cannot be determined.
Result<ProgramKind> ThisSystemsProgramKind();

// The version description's member that holds this system's download
// address ("linux_url" here, "win_url" on Windows).
std::string_view DownloadAddressMember();

// Whether `text` is a SHA-256 digest written as 64 hexadecimal digits.
bool IsSha256Text(std::string_view text);

// Checks `file` as described above; `sha256` is compared without regard to
// case. Fails with the reason (not shown to the user; the caller reports
// its own message).
Status CheckProgramFile(FileSystem& file_system, const std::filesystem::path& file,
                        const ProgramKind& expected, std::optional<std::string_view> sha256);

}  // namespace tidewell
