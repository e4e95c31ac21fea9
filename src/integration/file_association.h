// Making the program the current user's handler of backup archives, checking
// that it is, and undoing it.
//
// Binding deploys a copy of the window program, with the files it loads from
// its own folder, into the install folder ("Quorvel SketchUp Tidewell" in the
// user's data folder), fetches the
// archive icon from the vendor download server (the outcome is ignored; an
// icon fetched earlier is kept unless a new one arrived whole) and registers
// the deployed copy with the desktop. Unbinding removes the
// registration and leaves the install folder and its files alone.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "integration/file_type_registry.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "update/window_program.h"

namespace tidewell {

// Every dependency of the three operations, so tests can point them at a
// temporary folder and a loopback server.
struct AssociationServices {
  FileSystem& file_system;
  ProcessRunner& runner;
  std::string vendor_base_url;
  // Files deployed from beside the program into the install folder with it.
  std::vector<std::string> program_companions = WindowProgramCompanions();
};

// The install folder's deployed program file.
std::filesystem::path DeployedProgramPath(const std::filesystem::path& data_folder);

// Why a bind stops before changing anything: another bind of this user is
// still running.
inline constexpr std::string_view kBindBusyText = "复制引擎本体失败: 另一个绑定操作正在进行，请稍后再试";

// Answers kBindSucceeded, or the message of the first step that failed;
// nothing done before that step is undone. One bind runs at a time; it first
// removes the temporary files of earlier binds that were interrupted. `running_program` is the window
// program to deploy (or why its path is unknown). The copy is skipped when
// it already is the deployed file; otherwise it is copied under a temporary
// name and renamed over the deployed file, so a running deployed copy is
// never overwritten in place and a failed copy leaves the old one intact.
Result<std::string> BindArchiveType(const Result<std::filesystem::path>& running_program,
                                    Result<UserDesktop>& desktop,
                                    const AssociationServices& services);

// Every failure reads as false.
bool IsArchiveTypeBound(Result<UserDesktop>& desktop);

// Always answers kUnbindSucceeded; failures are ignored.
std::string UnbindArchiveType(Result<UserDesktop>& desktop);

}  // namespace tidewell
