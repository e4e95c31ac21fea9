// Installing a newer version of the program.
//
// The new program is downloaded with curl into the private temporary folder,
// only over HTTPS (also for every redirect) and with an HTTP error status
// counted as failure. The download must then pass the program check
// (program_file.h) and run its self-check (self_check.h): a file that is
// empty, cut short, made for another system, different from its published
// digest or failing its self-check is removed and nothing is started. Then
// the updater script is written beside it and started detached. The caller
// must end the process at once afterwards, so the script can put the new
// program in place of the old file and start it.
//
// Blocks while curl downloads and while the self-check runs (no time limit).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "update/program_file.h"

namespace tidewell {

inline constexpr std::string_view kUpdateDownloadStem = "Quorvel_Tidewell_Update";
inline constexpr std::string_view kUpdateDownloadFailed = "下载更新程序失败";

// Whether `address` is an https address (the scheme compared without regard
// to case).
bool IsHttpsAddress(std::string_view address);

// The new program: where it is published, and its SHA-256 digest when the
// version description gives one.
struct ProgramDownload {
  std::string url;
  std::optional<std::string> sha256;
};

// Downloads `download` and starts the updater that will replace `program`
// with it; `temp_dir` holds the download and the script. Fails, starting
// nothing, with kUpdateDownloadFailed when the address is not https, the
// digest is no SHA-256 text, the download fails, or the downloaded file is
// not a whole program of the `expected` kind and digest that passes its
// self-check; with the system's error
// text when curl or the script cannot be started or the script cannot be
// written. A download left by an earlier attempt is removed first, so it can
// never be taken for this one. `runner` runs curl and the self-check.
Status StartUpdate(ProcessRunner& runner, FileSystem& file_system,
                   const ProgramDownload& download, const ProgramKind& expected,
                   const std::filesystem::path& program, const std::filesystem::path& temp_dir);

}  // namespace tidewell
