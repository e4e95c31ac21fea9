// Whether a newer version of the program is published.
//
// The version description is fetched from the vendor download server with
// curl into "qvl_online_version_temp.json" in the private temporary folder,
// read, deleted, parsed and its `version` compared with the program's own.
// The check never fails: every outcome, errors included, is one of
//   {"status":"has_update","data":<the whole description as parsed>,
//    "download":{"url":<address>,"sha256":<digest, when published>}}
//   {"status":"no_update"}
//   {"status":"error"}
// `download` names what this system can install: the address in the
// description's member for this system (DownloadAddressMember) and the
// description's `sha256`. It is missing when there is no such address or
// the published digest is malformed; the page then sends the user to the
// vendor's web site instead of installing a file made for another system.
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
