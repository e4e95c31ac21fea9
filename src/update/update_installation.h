// Installing a newer version of the program.
//
// The new program is downloaded with curl into the private temporary folder,
// only over HTTPS (also for every redirect) and with an HTTP error status
// counted as failure. Then the updater script is written beside it and
// started detached. The caller must end the process at once afterwards, so
// the script can put the new program in place of the old file and start it.
//
// Blocks while curl downloads (no time limit).
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

inline constexpr std::string_view kUpdateDownloadStem = "Quorvel_Tidewell_Update";
inline constexpr std::string_view kUpdateDownloadFailed = "下载更新程序失败";

// Whether `address` is an https address (the scheme compared without regard
// to case).
bool IsHttpsAddress(std::string_view address);

// Downloads `download_url` and starts the updater that will replace
// `program`; `temp_dir` holds the download and the script. Fails, starting
// nothing, with kUpdateDownloadFailed when the address is not https or the
// download fails, and with the system's error text when curl or the script
// cannot be started or the script cannot be written. A download left by an
// earlier attempt is removed first, so it can never be taken for this one.
Status StartUpdate(ProcessRunner& runner, FileSystem& file_system, std::string_view download_url,
                   const std::filesystem::path& program, const std::filesystem::path& temp_dir);

}  // namespace tidewell
