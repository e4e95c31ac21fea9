/*
 * Holds what the subcommands share: the table of them all, the readers of --parts, --only and
 * --except, the version checks, the filling of a backup request, and texts for sizes and paths.
 * Failures travel back as a Status or Result whose message is ready for the user; nothing here
 * prints. ChooseItemsFromCommandLine lists the archive named in the request, so that field must be
 * set before the call.
 */
#include "cli/subcommands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/app_config.h"
#include "base/path_text.h"
#include "base/unicode_text.h"
#include "restore/item_choice.h"

namespace tidewell::cli {

std::span<const Subcommand> AllSubcommands() {
  // Built on the first call and kept until the program ends, so the returned span stays valid. A
  // vector that was not static would leave it dangling.
  static const std::vector<Subcommand> subcommands = {VersionsSubcommand(), BackupSubcommand(),
                                                      InspectSubcommand(), VerifySubcommand(),
                                                      RestoreSubcommand(), CheckSubcommand(),
                                                      HistorySubcommand(), UndoSubcommand()};
  return subcommands;
}

Status ChooseItemsFromCommandLine(const ParsedCommandLine& command_line, RestoreRequest& request) {
  // With neither option the archive is not read and chosen_items stays as the caller left it.
  if (!command_line.Has("only") && !command_line.Has("except")) return Status::Ok();
  const bool except = command_line.Has("except");
  auto items = ListArchiveItems(RealFileSystem(), request.archive);
  if (!items.ok()) return items.error().Prefixed("无法读取档案中的项目: ");
  // If both options got this far, --except would win and the --only names would be ignored.
  auto chosen = ChooseItems(*items, command_line.Values(except ? "except" : "only"), except);
  if (!chosen.ok()) return chosen.error();
  request.chosen_items = std::move(*chosen);
  return Status::Ok();
}

Result<PartSelection> ReadParts(const ParsedCommandLine& command_line) {
  PartSelection parts;
  if (!command_line.Has("parts")) {
    for (const PartSwitch& part : kPartSwitches) parts.Set(part.part, true);
    return parts;
  }
  const std::string& text = command_line.Value("parts");
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For "env,plugins" the first round has the comma at 3 and takes "env", then start becomes 4;
    // the second finds no comma, takes the rest and ends the loop. After a trailing comma start
    // equals the text's size, which substr accepts, so the empty piece is looked up like any other
    // name.
    const std::string name = text.substr(start, comma == std::string::npos ? comma : comma - start);
    const auto found = std::find_if(std::begin(kPartSwitches), std::end(kPartSwitches),
                                    [&](const PartSwitch& part) { return part.option_name == name; });
    if (found == std::end(kPartSwitches)) {
      std::string names;
      for (const PartSwitch& part : kPartSwitches) {
        names += (names.empty() ? "" : "、") + std::string(part.option_name);
      }
      return Error{"--parts 只能是 " + names + " 中的一项或几项，用逗号分隔（不认识: \"" +
                   ReplaceInvalidUtf8(name) + "\"）"};
    }
    // Setting a part twice changes nothing, so repeated names are accepted.
    parts.Set(found->part, true);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

namespace {

// Passes a failed detection on unchanged, so the user doesn't read it as a version that is not
// installed. The match is on the exact text.
Status CheckAmong(const Result<std::vector<std::string>>& versions, const std::string& version) {
  if (!versions.ok()) return versions.error();
  if (std::find(versions->begin(), versions->end(), version) != versions->end()) {
    return Status::Ok();
  }
  return Error{"没有找到已安装的 SketchUp " + ReplaceInvalidUtf8(version) +
               "（可用 tidewell-cli versions 查看已安装的版本）"};
}

}  // namespace

Status CheckInstalledVersion(const SketchUpLocations& locations, const std::string& version) {
  return CheckAmong(DetectSketchUpVersions(locations), version);
}

Status CheckRestoreTarget(const SketchUpLocations& locations, const std::string& version) {
  return CheckAmong(DetectRestoreTargets(locations), version);
}

Result<BackupRequest> WindowLikeBackup(const SketchUpLocations& locations,
                                       const std::string& version, const PartSelection& parts) {
  auto statistics = CalculateEnvironmentStatistics(locations, version, parts);
  if (!statistics.ok()) return statistics.error();
  BackupRequest request;
  request.su_version = version;
  request.parts = parts;
  request.creator_version = std::string(app_config::kVersion);
  request.plugins_count = statistics->plugins_count;
  request.shortcuts_count = statistics->shortcuts_count;
  request.env_count = statistics->env_count;
  request.folder_bytes = statistics->folder_bytes;
  return request;
}

std::string SizeText(std::uint64_t bytes) {
  // 1023 gives "1023 B", 1536 gives "1.5 KiB" and 1048576 gives "1.0 MiB". MiB is the largest
  // unit, so 5 GiB reads "5120.0 MiB"; even the largest 64-bit count fits the 32 characters.
  if (bytes < 1024) return std::to_string(bytes) + " B";
  char text[32];
  const double kib = static_cast<double>(bytes) / 1024.0;
  if (kib < 1024) {
    std::snprintf(text, sizeof text, "%.1f KiB", kib);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", kib / 1024.0);
  }
  return text;
}

std::string PathText(const std::filesystem::path& path) {
  return ReplaceInvalidUtf8(PathToUtf8(path));
}

}  // namespace tidewell::cli
