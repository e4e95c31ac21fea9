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

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "environment/carried_parts.h"
#include "environment/sketchup_locations.h"
#include "platform/file_system.h"
#include "restore/restore_history.h"
#include "restore/restore_plan.h"
#include "restore/restore_request.h"

namespace tidewell {

// "环境部署完毕" (or the legacy restore's answer), or a message.
// The parts of `carried` that the request and the manifest select are
// restored.
Result<std::string> ExecuteRestore(const RestoreRequest& request,
                                   const SketchUpLocations& locations, RestoreServices& services,
                                   const CarriedParts& carried = BuiltInCarriedParts());

inline constexpr char kInterruptedRestorePending[] =
    "这个 SketchUp 版本有一次被中断的恢复尚未完成，预演无法反映恢复的结果。"
    "请先执行一次恢复（或打开窗口程序）完成它，然后再预演。";
// A legacy archive is restored as a whole or not at all.
inline constexpr char kLegacyArchiveIsWhole[] =
    "旧版备份文件只能整体恢复，不能只恢复其中几项。本次恢复没有做任何更改。";
inline constexpr char kLegacyArchiveHasNoPlan[] =
    "这是旧版 (v1) 档案，其恢复需要先下载扩展包，无法预演。";

// The plan ExecuteRestore would carry out for a v2 archive, made by the same
// code, with every file and preference it changes listed. Changes nothing
// and takes no lock. Fails where the restore would stop before its first
// change, and also for a legacy archive and while an interrupted restore of
// the version waits to be finished.
Result<RestorePlan> PlanRestore(const RestoreRequest& request, const SketchUpLocations& locations,
                                FileSystem& file_system,
                                const CarriedParts& carried = BuiltInCarriedParts());

// One entry of the version's restore history, the newest when `entry` is
// empty: to put back (undo) or to delete.
struct HistoryEntryRequest {
  std::string version;
  std::string entry;
  bool delete_after_answer = false;  // as RestoreRequest's
};

// Through the same journaled session as a restore: all or nothing, and what
// is there now becomes the newest history entry (so an undo can be undone);
// the entry put back leaves the history. "已撤销到 <entry> 之前的环境", with
// what it could not put back, or a message.
Result<std::string> ExecuteUndo(const HistoryEntryRequest& request, const SketchUpLocations& locations,
                                FileSystem& file_system);

// What ExecuteUndo would change, changing nothing and taking no lock.
struct UndoPreview {
  HistoryEntry entry;
  RestorePlan plan;
  std::string notes;  // "" or what it cannot put back, as in the answer
};
Result<UndoPreview> PlanUndoRestore(const HistoryEntryRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system);

// Deletes one entry, through the version's restore session (so never while
// a restore or undo of the version runs): gone from the listing before it
// answers, its files deleted now or, with `delete_after_answer`, by
// DeleteLeftBehind. "已删除恢复历史 <entry>", or a message.
Result<std::string> DeleteHistoryEntry(const HistoryEntryRequest& request,
                                       const SketchUpLocations& locations,
                                       FileSystem& file_system);

// The restore history of each of `versions`, newest entry first, with the
// disk space it holds.
struct VersionHistory {
  std::string version;
  std::vector<HistoryEntry> entries;
  std::uint64_t bytes = 0;
};
Result<std::vector<VersionHistory>> ListVersionHistories(const std::vector<std::string>& versions,
                                                         const SketchUpLocations& locations,
                                                         FileSystem& file_system);

}  // namespace tidewell
