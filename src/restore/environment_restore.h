// The restore command: puts an archive's content into an installed SketchUp
// version.
//
// A legacy archive (a root metadata.json that opens) takes the legacy road.
// Otherwise the manifest switches parts off (never on), the target's
// preference files are loaded before anything changes, the selected folders
// are replaced, the preference blocks merged, and the changed preference
// files saved. The whole restore is all-or-nothing: any failure puts back
// every folder and file it had changed, and the old folders are deleted only
// after everything succeeded.
#pragma once

#include <string>

#include "base/result.h"
#include "environment/sketchup_locations.h"
#include "restore/restore_request.h"

namespace tidewell {

// "环境部署完毕" (or the legacy restore's answer), or a message.
Result<std::string> ExecuteRestore(const RestoreRequest& request,
                                   const SketchUpLocations& locations, RestoreServices& services);

}  // namespace tidewell
