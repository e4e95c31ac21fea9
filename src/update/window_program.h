// The window program's file: what the update replaces and the file
// association deploys.
//
// That is always the window program `tidewell`. A command run by the
// command-line front end `tidewell-cli` acts on the `tidewell` beside it, so
// automation and tests exercise the very file the user runs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tidewell {

// `running` itself, or the `tidewell` beside it when `running` is
// `tidewell-cli`.
std::filesystem::path WindowProgramFor(const std::filesystem::path& running);

// WindowProgramFor the running program. Fails with the system's error text
// when the running program's path cannot be determined.
Result<std::filesystem::path> WindowProgramPath();

// The files the window program loads from its own folder, which travel with
// it wherever it is deployed: none on either system today.
std::vector<std::string> WindowProgramCompanions();

// An executable's file name on this platform: `stem` here, `stem` + ".exe"
// on Windows.
std::string ExecutableFileName(std::string_view stem);

}  // namespace tidewell
