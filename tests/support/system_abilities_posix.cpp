/*
 * The POSIX answers to what a test may ask of its system: nothing is lacking, and paths are taken
 * as they are.
 */
#include <sys/stat.h>

#include <cerrno>

#include "platform/system_error.h"
#include "support/system_abilities.h"

namespace tidewell::testing {

std::string WhyLacking(Ability) { return ""; }

bool MakeFifo(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::filesystem::path LiteralPath(const std::filesystem::path& path) { return path; }

std::filesystem::path DevicePath() { return "/dev/null"; }

// POSIX reports ENOENT for a missing folder and a missing file alike.
std::string MissingFolderText() { return SystemErrorText(ENOENT); }

std::string MissingFileText() { return SystemErrorText(ENOENT); }

const char* PrivateTempVariable() { return "XDG_RUNTIME_DIR"; }

}  // namespace tidewell::testing
