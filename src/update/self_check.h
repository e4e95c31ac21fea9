// The self-check a program answers before it may replace the installed one.
//
// A download can be a whole executable for this system and still not start
// here (a library missing, built for a newer system, damaged inside). So the
// update runs it once as `<program> --self-check`: every build of the window
// program (and of tidewell-cli) then checks what it carries, prints one line
// naming itself and its version and exits 0, without opening a window or
// needing a display. Anything else keeps the running program.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr std::string_view kSelfCheckOption = "--self-check";
// How long a self-check may take: a check takes well under a second, so a
// program still running by then hangs, and the update must not hang with it.
inline constexpr std::chrono::seconds kSelfCheckTimeLimit{30};

// The command line that runs `program`'s self-check.
std::vector<std::string> SelfCheckCommandLine(const std::filesystem::path& program);

// The line a program of `version` prints when its self-check passed:
// "Quorvel SketchUp Tidewell <version>" and a line feed.
std::string SelfCheckAnswer(std::string_view version);

// Whether `output` is exactly such a line, for any version.
bool IsSelfCheckAnswer(std::string_view output);

}  // namespace tidewell
