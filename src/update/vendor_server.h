// Transfers from the vendor download server.
//
// The program is only a client of that server: it starts `curl` (found on the
// search path, arguments as a vector, never through a shell) with a target
// file and then looks at curl's exit code and at the file. This is the one
// place that knows the server's paths and the exact curl command lines. The
// base address (https, no trailing "/") is a build setting passed in by the
// caller, so tests can point it at a loopback server.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process.h"

namespace tidewell {

inline constexpr std::string_view kVersionDescriptionPath =
    "/downloads/Quorvel_SketchUp_Tidewell_latest.json";
inline constexpr std::string_view kExtensionPackagePath = "/downloads/Quorvel_Manager_latest.rbz";
inline constexpr std::string_view kArchiveIconPath = "/downloads/qvlbackup.ico";

// curl command lines, program name first. None weakens certificate checks,
// the extension package (code SketchUp runs) is never fetched over a
// redirect to plain http, and the icon and the new program count an HTTP
// error status as failure.
std::vector<std::string> VersionDescriptionTransfer(std::string_view base_url,
                                                    const std::filesystem::path& target);
std::vector<std::string> ExtensionPackageTransfer(std::string_view base_url,
                                                  const std::filesystem::path& target);
std::vector<std::string> ArchiveIconTransfer(std::string_view base_url,
                                             const std::filesystem::path& target);
// `address` is the full address published in the version description.
std::vector<std::string> NewExecutableTransfer(std::string_view address,
                                               const std::filesystem::path& target);

// Runs one transfer and waits for it. Fails when curl cannot be started (with
// the system's error text) or ends with a non-zero exit code. An HTTP error
// page is not a failure unless the command line says --fail: the page is saved
// as the file and the caller's next step rejects it.
Status RunTransfer(ProcessRunner& runner, const std::vector<std::string>& command_line);

}  // namespace tidewell
