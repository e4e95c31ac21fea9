// Whether a SketchUp version already holds what restoring an archive would
// leave there: the restore's own plan (PlanRestore), kept to what would
// really change. A file the restore would replace counts only when its bytes
// differ from the archive's entry (times are never looked at); a preference
// file only when a member's value would change (a rewrite that only tidies
// the format is no difference). Every entry the restore would write is read
// back on the way, its CRC-32 checked: an archive the restore would fail on
// is told apart from one that merely differs.
//
// Changes nothing and takes no lock, like the plan.
#pragma once

#include "base/result.h"
#include "environment/carried_parts.h"
#include "environment/sketchup_locations.h"
#include "platform/file_system.h"
#include "restore/restore_plan.h"
#include "restore/restore_request.h"

namespace tidewell {

// The plan with only the differences left: folders without a change and
// preference files without a changed member are gone. Fails as PlanRestore
// does; an archive entry that cannot be read back fails as kDamaged, a file
// of the target that cannot be read with its system's text.
Result<RestorePlan> PlanDifferences(const RestoreRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system,
                                    const CarriedParts& carried = BuiltInCarriedParts());

// True when the plan holds no difference.
bool HoldsNoDifference(const RestorePlan& differences);

}  // namespace tidewell
