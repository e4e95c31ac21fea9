/*
 * Supports runs with nobody watching. GetArchive turns the operand into an ArchiveSource, a local
 * file with its digest, and that object's destructor deletes the file if it was downloaded, so it
 * must outlive every use of the path. DatedSafetyBackupPath and PruneSafetyBackups depend on one
 * file name format, which LocalStamp writes and IsDatedSafetyBackup recognises, so a change to one
 * needs the same change in the other. ChangeSummary and AppendRunLog build the JSON for the run
 * log.
 */
#include "cli/unattended.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "cli/subcommands.h"
#include "environment/sketchup_process.h"
#include "platform/file_system.h"
#include "platform/local_time.h"
#include "platform/private_temp_dir.h"
#include "platform/process.h"
#include "platform/sha256.h"
#include "platform/temporary_file.h"
#include "update/program_file.h"
#include "update/update_installation.h"
#include "update/vendor_server.h"

namespace tidewell::cli {
namespace {

constexpr std::string_view kSafetyBackupStem = "AutoBackup_BeforeRestore_SU";

std::string HexOf(const std::array<unsigned char, 32>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    // The high four bits come first: 0xA7 becomes "a7". The digits are lower case, as the
    // comparison with the pinned digest needs.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

// "20260131-142501", local time.
std::string LocalStamp(std::chrono::system_clock::time_point now) {
  // Adding the offset first makes the day below the local one, so a run shortly after local
  // midnight gets the local date and not the UTC one.
  const auto local = std::chrono::floor<std::chrono::seconds>(now + LocalUtcOffset(now));
  const auto day_start = std::chrono::floor<std::chrono::days>(local);
  const std::chrono::year_month_day day{day_start};
  const std::chrono::hh_mm_ss time{local - day_start};
  char stamp[32];
  // Eight digits, a dash and six digits make the fifteen characters IsDatedSafetyBackup expects,
  // with the dash at index 8. The zero padding also makes text order equal time order, on which
  // pruning relies.
  std::snprintf(stamp, sizeof stamp, "%04d%02u%02u-%02d%02d%02d", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

// "2026-01-31T14:25:01Z".
std::string UtcStamp(std::chrono::system_clock::time_point now) {
  const auto utc = std::chrono::floor<std::chrono::seconds>(now);
  const auto day_start = std::chrono::floor<std::chrono::days>(utc);
  const std::chrono::year_month_day day{day_start};
  const std::chrono::hh_mm_ss time{utc - day_start};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return stamp;
}

// A dated safety backup's name for `version`: stem, version, "_", a stamp of
// fifteen characters, maybe "_N", ".qvl".
bool IsDatedSafetyBackup(const std::string& name, const std::string& version) {
  // The "_" after the version keeps a version that merely begins with the same characters from
  // matching.
  const std::string start = std::string(kSafetyBackupStem) + version + "_";
  if (!name.starts_with(start) || !name.ends_with(".qvl")) return false;
  // The subtraction can't wrap: the start ends in "_", so it can't overlap ".qvl", and a name that
  // passed both tests is at least as long as the two together.
  const std::string stamp = name.substr(start.size(), name.size() - start.size() - 4);
  if (stamp.size() < 15 || stamp[8] != '-') return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    if (i == 8) continue;
    if (i == 15) {
      if (stamp[i] != '_') return false;
      continue;
    }
    if (stamp[i] < '0' || stamp[i] > '9') return false;
  }
  // Length 16 means a "_" with no number after it. Length 15 is the plain stamp and 17 or more has
  // at least one digit, as in "20260131-142501_2".
  return stamp.size() != 16;
}

}  // namespace

std::string AddressForPeople(std::string_view address) {
  std::string text(address);
  const std::size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const std::size_t host = scheme + 3;
  const std::size_t path = text.find_first_of("/?#", host);
  // Searching backwards from the end of the host part finds the last "@" there, so a password that
  // itself contains "@" is removed whole, while an "@" later in the path is left alone.
  const std::size_t at = text.rfind('@', path == std::string::npos ? text.size() : path);
  if (at != std::string::npos && at >= host) text.erase(host, at + 1 - host);
  // Searched anew because the erase may have shifted everything after the host's start; `host`
  // itself is still right, since the erase began there.
  const std::size_t query = text.find_first_of("?#", host);
  if (query != std::string::npos) text = text.substr(0, query) + "?…";
  return ReplaceInvalidUtf8(text);
}

ArchiveSource::ArchiveSource(ArchiveSource&& other) noexcept
    : path(std::move(other.path)),
      shown(std::move(other.shown)),
      sha256(std::move(other.sha256)),
      downloaded(other.downloaded) {
  // Leaves one owner of the download. Without this the moved-from object's destructor would delete
  // the file the new object still points to.
  other.downloaded = false;
}

ArchiveSource::~ArchiveSource() {
  // A failed removal is ignored, as a destructor has no way to report it.
  if (downloaded) (void)RealFileSystem().RemoveFile(path);
}

Result<std::string> FileSha256(const std::filesystem::path& file) {
  auto opened = RealFileSystem().OpenForReading(file);
  if (!opened.ok()) return opened.error();
  Sha256 digest;
  if (!digest.ok()) return Error{"系统没有提供 SHA-256"};
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    const auto read = (*opened)->Read(buffer.data(), buffer.size());
    if (!read.ok()) return read.error();
    // A read of zero bytes is the end of the file; an empty file gets the digest of no data.
    if (*read == 0) break;
    if (!digest.Add(buffer.data(), *read)) return Error{"计算 SHA-256 失败"};
  }
  const auto value = digest.Finish();
  if (!value) return Error{"计算 SHA-256 失败"};
  return HexOf(*value);
}

std::optional<ArchiveSource> GetArchive(const ParsedCommandLine& command_line,
                                        const CliOutput& output, int download_failure_status,
                                        SourceFailure& failure) {
  // The command line must have at least one operand, since front() on an empty list is undefined.
  const std::string& operand = command_line.operands.front();
  std::optional<std::string> pinned;
  if (command_line.Has("sha256")) {
    // Checked before any transfer, so a mistyped digest ends the run without a download.
    if (!IsSha256Text(command_line.Value("sha256"))) {
      failure = {kExitUsage, "--sha256 应是 64 位十六进制的 SHA-256 摘要"};
      return std::nullopt;
    }
    // FileSha256 answers lower case, so a digest typed in capitals has to be lowered to compare
    // equal.
    pinned = ToAsciiLower(command_line.Value("sha256"));
  }
  ArchiveSource source;
  source.shown = AddressForPeople(operand);
  const bool is_address = operand.find("://") != std::string::npos;
  if (is_address && !IsHttpsAddress(operand)) {
    failure = {kExitUsage, "只能从 https:// 地址取得档案（拒绝 " + source.shown +
                               "）: 不加密的传输可能在途中被替换"};
    return std::nullopt;
  }
  if (is_address) {
    auto temp = PrivateTempDir();
    if (!temp.ok()) {
      failure = {download_failure_status, "无法准备临时文件夹: " + temp.message()};
      return std::nullopt;
    }
    source.path = *temp / PathFromUtf8("Quorvel_Tidewell_Archive_" + NewTemporaryFileName());
    // Set before the transfer starts, so that each later failure return, the digest mismatch
    // included, also removes whatever was written to the path.
    source.downloaded = true;
    output.Line("正在下载档案: " + source.shown);
    if (Status fetched =
            RunTransfer(RealProcessRunner(), NewExecutableTransfer(operand, source.path));
        !fetched.ok()) {
      failure = {download_failure_status, "下载档案失败: " + fetched.message()};
      return std::nullopt;
    }
    if (!pinned) {
      output.Line("警告: 没有用 --sha256 固定档案的摘要，服务器上的档案被替换时无法察觉。");
    }
  } else {
    std::error_code error;
    // Made absolute so that the path keeps naming the same file if the working directory changes
    // later.
    source.path = std::filesystem::absolute(PathFromUtf8(operand), error);
    if (error) {
      failure = {download_failure_status, error.message()};
      return std::nullopt;
    }
  }
  // Downloaded and local files both pass through here, so the digest is filled in even when none
  // was pinned.
  auto digest = FileSha256(source.path);
  if (!digest.ok()) {
    failure = {download_failure_status,
               "无法打开档案: " + digest.message() + "（" + PathText(source.path) + "）"};
    return std::nullopt;
  }
  source.sha256 = *digest;
  if (pinned && *pinned != source.sha256) {
    failure = {kExitDigestMismatch, "档案的 SHA-256 摘要是 " + source.sha256 + "，与 --sha256 " +
                                        *pinned + " 不符: 没有做任何更改"};
    return std::nullopt;
  }
  // The optional is built by moving from `source`, whose destructor runs right after; the move
  // constructor's cleared flag is what keeps the download on disk for the caller.
  return source;
}

Result<bool> SketchUpStillRunning(const SketchUpLocations& locations, std::chrono::seconds wait,
                                  const CliOutput& output) {
  // The steady clock keeps the wait's length right when the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  for (;;) {
    auto running = IsSketchUpRunning(locations, RealProcessRunner());
    // Returns both a failed query and the answer false, so a failure is not retried until the
    // deadline.
    if (!running.ok() || !*running) return running;
    // Tested after asking, so SketchUp is asked about at least once. With a wait of 0 a running
    // SketchUp gives true at once, with no message and no sleep.
    if (std::chrono::steady_clock::now() >= deadline) return true;
    if (!told) {
      output.Line("SketchUp 正在运行，等待它关闭（最多 " + std::to_string(wait.count()) + " 秒）…");
      told = true;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

Result<std::filesystem::path> DatedSafetyBackupPath(const std::filesystem::path& folder,
                                                    const std::string& version) {
  if (Status made = RealFileSystem().CreateDirectories(folder); !made.ok()) return made.error();
  const std::string stem =
      std::string(kSafetyBackupStem) + version + "_" + LocalStamp(std::chrono::system_clock::now());
  std::filesystem::path path = folder / PathFromUtf8(stem + ".qvl");
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a
  // taken name. The first name has no number, hence the count starts at 2.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(path, error)); ++n) {
    path = folder / PathFromUtf8(stem + "_" + std::to_string(n) + ".qvl");
  }
  return path;
}

std::vector<std::filesystem::path> PruneSafetyBackups(const std::filesystem::path& folder,
                                                      const std::string& version,
                                                      std::size_t keep) {
  std::vector<std::filesystem::path> removed;
  auto entries = RealFileSystem().ListFolder(folder);
  // A folder that can't be listed gives an empty answer, the same as when there was nothing to
  // remove.
  if (!entries.ok()) return removed;
  std::vector<std::string> names;
  for (const FolderEntry& entry : *entries) {
    const std::string name = PathToUtf8(entry.name);
    if (entry.kind == EntryKind::kFile && IsDatedSafetyBackup(name, version)) names.push_back(name);
  }
  // The stamp sorts by time; "_N" after the same stamp sorts later, except
  // "_10" before "_2", which a second's worth of runs never reaches.
  std::sort(names.begin(), names.end());
  // Also guards the unsigned subtraction below, which would wrap to a huge count. With 5 names and
  // keep 3 the loop removes the first 2, the oldest; keep 0 removes all of them.
  if (names.size() <= keep) return removed;
  for (std::size_t i = 0; i < names.size() - keep; ++i) {
    const std::filesystem::path path = folder / PathFromUtf8(names[i]);
    // A file that can't be removed is left out of the answer and the loop goes on with the next.
    if (RealFileSystem().RemoveFile(path).ok()) removed.push_back(path);
  }
  return removed;
}

Json ChangeSummary(const RestorePlan& differences) {
  Json folders = Json::array();
  for (const FolderReplacementStep& step : differences.folders) {
    std::size_t counts[3] = {0, 0, 0};
    // The enumerator's number is the index, so the kinds must stay numbered 0 added, 1 changed, 2
    // removed; a further kind would need a larger array.
    for (const PlannedFileChange& change : step.changes) ++counts[static_cast<int>(change.kind)];
    folders.push_back({{"target", PathText(step.target)},
                       {"added", counts[0]},
                       {"changed", counts[1]},
                       {"removed", counts[2]}});
  }
  Json files = Json::array();
  for (const FileRewriteStep& step : differences.files) {
    Json keys = Json::array();
    // Only the keys are listed, so preference values don't reach the summary.
    for (const PlannedPreferenceChange& change : step.changes) keys.push_back(change.key);
    files.push_back({{"file", PathText(step.file)}, {"changed_keys", keys}});
  }
  return {{"folders", folders}, {"preference_files", files}};
}

Status AppendRunLog(const std::filesystem::path& log, Json record) {
  Json line = {{"time", UtcStamp(std::chrono::system_clock::now())},
               {"machine", ReplaceInvalidUtf8(MachineName())},
               {"user", ReplaceInvalidUtf8(UserName())}};
  // Members of `record` are copied last, so one named "time", "machine" or "user" replaces the
  // value set above.
  for (auto& [key, value] : record.items()) line[key] = value;
  // The line break is joined to the text first so that both go out in the same write.
  return AppendWhole(log, CompactJsonText(line) + "\n");
}

}  // namespace tidewell::cli
