#include "update/update_check.h"

#include "base/unicode_text.h"
#include "platform/private_temp_dir.h"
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
  return Json{{"status", "has_update"}, {"data", *description}};
}

}  // namespace tidewell
