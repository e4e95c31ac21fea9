// Whether a newer version of the program is published.
//
// The version description is fetched from the vendor download server with
// curl into "qvl_online_version_temp.json" in the private temporary folder,
// read, deleted, parsed and its `version` compared with the program's own.
// The check never fails: every outcome, errors included, is one of
//   {"status":"has_update","data":<the whole description as parsed>}
//   {"status":"no_update"}
//   {"status":"error"}
// It blocks its caller while curl runs (at most about 3 seconds).
#pragma once

#include <string_view>

#include "base/json.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

inline constexpr std::string_view kVersionDescriptionTempFileName = "qvl_online_version_temp.json";

Json CheckForUpdate(ProcessRunner& runner, FileSystem& file_system, std::string_view base_url,
                    std::string_view own_version);

}  // namespace tidewell
