#include <optional>

#include "update/update_check.h"

#include "base/unicode_text.h"
#include "platform/private_temp_dir.h"
#include "update/program_file.h"
#include "update/vendor_server.h"
#include "update/version_compare.h"

namespace tidewell {
namespace {

Json Answer(std::string_view status) { return Json{{"status", status}}; }

// The description's `version` when it is a string; "0.0.0" otherwise, which
// is never newer than anything.
std::string OnlineVersion(const Json& description) {
  if (description.is_object()) {
    const auto version = description.find("version");
    if (version != description.end() && version->is_string()) return version->get<std::string>();
  }
  return "0.0.0";
}

// What this system can install from `description`, as the page receives it.
std::optional<Json> InstallableDownload(const Json& description) {
  if (!description.is_object()) return std::nullopt;
  const auto url = description.find(DownloadAddressMember());
  if (url == description.end() || !url->is_string() || url->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  Json download = {{"url", *url}};
  if (const auto sha256 = description.find("sha256"); sha256 != description.end()) {
    if (!sha256->is_string() || !IsSha256Text(sha256->get_ref<const std::string&>())) {
      return std::nullopt;  // a digest that cannot be checked is no digest checked
    }
    download["sha256"] = *sha256;
  }
  return download;
}

}  // namespace

Json CheckForUpdate(ProcessRunner& runner, FileSystem& file_system, std::string_view base_url,
                    std::string_view own_version) {
  const auto temp_dir = PrivateTempDir();
  if (!temp_dir.ok()) return Answer("error");
  const std::filesystem::path temp_file = *temp_dir / kVersionDescriptionTempFileName;

  // An HTTP error status is no failure here: the error page is saved and
  // then fails to parse.
  if (!RunTransfer(runner, VersionDescriptionTransfer(base_url, temp_file)).ok()) {
    return Answer("error");
  }
  const auto text = file_system.ReadWholeFile(temp_file);
  if (!text.ok() || !IsValidUtf8(*text)) return Answer("error");
  (void)file_system.RemoveFile(temp_file);  // a leftover is harmless

  const auto description = ParseJson(*text);
  if (!description.ok()) return Answer("error");
  if (!IsNewerVersion(OnlineVersion(*description), own_version)) return Answer("no_update");
  Json answer = {{"status", "has_update"}, {"data", *description}};
  if (auto download = InstallableDownload(*description)) answer["download"] = std::move(*download);
  return answer;
}

}  // namespace tidewell
