/*
 * Takes the plan PlanRestore makes and strikes out what would change nothing. PlanDifferences goes
 * through the folder steps: removals stay as they are, additions and files of another size are
 * read through with ReadsBack, and files of equal size are compared with SameBytes. Steps left
 * without changes are then dropped, which is what HoldsNoDifference relies on. The first read
 * failure ends the whole comparison with an error.
 */
#include "restore/restore_comparison.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/path_text.h"
#include "restore/environment_restore.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

// Whether the entry's data and the file's bytes are the same, read side by
// side in pieces.
Result<bool> SameBytes(ZipArchive& archive, std::uint64_t entry, FileSystem& file_system,
                       const std::filesystem::path& file) {
  auto reader = archive.OpenEntry(entry);
  if (!reader.ok()) {
    return Error{archive.EntryName(entry) + ": " + reader.message(), ErrorKind::kDamaged};
  }
  auto opened = file_system.OpenForReading(file);
  if (!opened.ok()) return opened.error().Prefixed("读取 " + PathToUtf8(file) + " 失败: ");
  constexpr std::size_t kPiece = 64 * 1024;
  std::array<char, kPiece> from_archive;
  std::array<char, kPiece> from_disk;
  for (;;) {
    // Fill the archive's piece whole (or to the end), then read as many bytes
    // of the file.
    std::size_t have = 0;
    // Read may return less than asked for, so the piece is filled in a loop; otherwise the two
    // buffers could cover different stretches.
    while (have < kPiece) {
      auto read = (*reader)->Read(from_archive.data() + have, kPiece - have);
      if (!read.ok()) {
        return Error{archive.EntryName(entry) + ": " + read.message(), ErrorKind::kDamaged};
      }
      if (*read == 0) break;
      have += *read;
    }
    std::size_t got = 0;
    // Asks for one byte more than the archive gave, to notice a longer file. With have = 100, a
    // file of 101 bytes gives got = 101 and differs; with a full piece the limit is kPiece and the
    // next round finds any surplus.
    while (got < have + 1 && got < kPiece) {
      auto read = (*opened)->Read(from_disk.data() + got, std::min(kPiece, have + 1) - got);
      if (!read.ok()) return read.error().Prefixed("读取 " + PathToUtf8(file) + " 失败: ");
      if (*read == 0) break;
      got += *read;
    }
    // The counts are compared first, so memcmp looks at filled bytes only.
    if (got != have || std::memcmp(from_archive.data(), from_disk.data(), have) != 0) {
      // The rest of the entry is still read, for its CRC-32.
      for (;;) {
        auto read = (*reader)->Read(from_archive.data(), kPiece);
        if (!read.ok()) {
          return Error{archive.EntryName(entry) + ": " + read.message(), ErrorKind::kDamaged};
        }
        if (*read == 0) return false;
      }
    }
    // A short piece means the entry's Read has returned 0. An entry of exactly 65536 bytes needs a
    // second round, in which both sides give nothing.
    if (have < kPiece) return true;  // both ended
  }
}

// Reads the entry to its end, which checks its CRC-32 and size: an archive
// the restore would fail on is told apart from one that merely differs.
Status ReadsBack(ZipArchive& archive, std::uint64_t entry) {
  auto reader = archive.OpenEntry(entry);
  if (!reader.ok()) {
    return Error{archive.EntryName(entry) + ": " + reader.message(), ErrorKind::kDamaged};
  }
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    auto read = (*reader)->Read(buffer.data(), buffer.size());
    if (!read.ok()) {
      return Error{archive.EntryName(entry) + ": " + read.message(), ErrorKind::kDamaged};
    }
    if (*read == 0) return Status::Ok();
  }
}

}  // namespace

Result<RestorePlan> PlanDifferences(const RestoreRequest& request,
                                    const SketchUpLocations& locations, FileSystem& file_system,
                                    const CarriedParts& carried) {
  auto planned = PlanRestore(request, locations, file_system, carried);
  if (!planned.ok()) return planned.error();
  RestorePlan plan = std::move(*planned);
  // Opened at the first change that needs it, so a plan with nothing but removals and preference
  // files never opens the archive.
  std::shared_ptr<ZipArchive> archive;
  for (FolderReplacementStep& step : plan.folders) {
    std::vector<PlannedFileChange> kept;
    for (PlannedFileChange& change : step.changes) {
      if (change.kind == PlannedFileChange::Kind::kRemoved) {
        kept.push_back(std::move(change));
        continue;
      }
      if (!archive) {
        auto opened = ZipArchive::Open(file_system, request.archive);
        if (!opened.ok()) return opened.error().Prefixed("无法打开档案: ");
        archive = std::move(*opened);
      }
      // Different sizes already prove a difference, so the file on disk is left unread and the
      // entry alone is checked.
      if (change.kind == PlannedFileChange::Kind::kAdded || change.old_size != change.new_size) {
        if (Status read = ReadsBack(*archive, change.entry); !read.ok()) return read.error();
      } else {
        auto same =
            SameBytes(*archive, change.entry, file_system, step.target / PathFromUtf8(change.path));
        if (!same.ok()) return same.error();
        if (*same) continue;
      }
      // Moved from last, since the branches above still use the change's entry and path.
      kept.push_back(std::move(change));
    }
    // Only the list of changes is narrowed; the step's other members stay as PlanRestore set them.
    step.changes = std::move(kept);
  }
  std::erase_if(plan.folders,
                [](const FolderReplacementStep& step) { return step.changes.empty(); });
  std::erase_if(plan.files, [](const FileRewriteStep& step) { return step.changes.empty(); });
  return plan;
}

// Looks at the steps, not at their changes, so it expects a plan from PlanDifferences, where steps
// without changes are gone.
bool HoldsNoDifference(const RestorePlan& differences) {
  return differences.folders.empty() && differences.files.empty();
}

}  // namespace tidewell
