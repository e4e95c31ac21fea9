/*
 * Walks the archive once for names and data, then checks it as a whole: whether entries would
 * collide when restored, and whether a usable manifest is there. Findings gather in one list while
 * the walk goes on, and only a failure to open the archive ends the call with an error. The
 * archive-wide checks run after the walk, so their problems stand behind those of the entries.
 */
#include "restore/archive_verification.h"

#include <algorithm>
#include <memory>

#include "base/json.h"
#include "restore/entry_path.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

constexpr std::size_t kReadBufferSize = 256 * 1024;

}  // namespace

Result<ArchiveVerification> VerifyArchive(FileSystem& file_system,
                                          const std::filesystem::path& archive_path,
                                          ProgressListener* progress,
                                          const CarriedParts& carried) {
  auto opened = ZipArchive::Open(file_system, archive_path);
  if (!opened.ok()) {
    return opened.error().Prefixed(opened.kind() == ErrorKind::kDamaged ? "无法解析档案: "
                                                                        : "无法打开档案: ");
  }
  ZipArchive& archive = **opened;
  ArchiveVerification verification;
  std::vector<EntryProblem>& problems = verification.problems;

  const std::uint64_t count = archive.EntryCount();
  ProgressMeter meter(progress);
  // The extra pass over all names and sizes only serves to tell the listener the totals, so it is
  // skipped when nobody listens.
  if (meter.watched()) {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    for (std::uint64_t index = 0; index < count; ++index) {
      if (archive.EntryName(index).ends_with('/')) continue;
      ++files;
      bytes += archive.EntrySize(index);
    }
    meter.Expect(files, bytes);
  }

  // One buffer serves every entry, so memory use does not grow with entry size.
  std::vector<char> buffer(kReadBufferSize);
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::string name = archive.EntryName(index);
    // A bad name does not stop the data from being read, so one entry can add two problems.
    if (auto problem = EntryNameProblem(name)) problems.push_back({name, std::move(*problem)});
    if (name.ends_with('/') || name.ends_with('\\')) continue;

    auto reader = archive.OpenEntry(index);
    if (!reader.ok()) {
      problems.push_back({name, reader.message()});
      continue;
    }
    for (;;) {
      auto read = (*reader)->Read(buffer.data(), buffer.size());
      if (!read.ok()) {
        problems.push_back({name, read.message()});
        break;
      }
      // The checksum is compared at the end of the data, so the loop has to read on to this zero
      // for damage to show.
      if (*read == 0) break;
      verification.bytes += *read;
      meter.AddBytes(*read);
    }
    // An entry whose reading broke off still counts, with the bytes read up to then; one that
    // could not be opened does not.
    ++verification.entries;
    meter.AddEntry();
  }

  const auto prefixes = RestoredTreePrefixes(carried);
  // The comparison that ignores case runs only when the exact one passes, so at most one of the
  // two messages is added.
  if (Status apart = CheckEntriesLandApart(archive, prefixes, false); !apart.ok()) {
    problems.push_back({"", apart.message()});
  } else if (Status folded = CheckEntriesLandApart(archive, prefixes, true); !folded.ok()) {
    problems.push_back({"", folded.message() +
                                "（两个名称只有大小写不同：恢复到不区分大小写的文件夹（如 Windows 中）"
                                "时会停止，区分大小写的文件夹可以同时保存两者）"});
  }
  // The restore reads the manifest leniently and stops when it cannot be
  // read at all; without one (and without a legacy metadata.json) it
  // restores nothing.
  const auto manifest = archive.FindEntry("manifest.json");
  if (manifest) {
    auto text = archive.ReadEntryText(*manifest);
    if (text.ok() && !ParseLenientPreferences(*text).ok()) {
      problems.push_back({"manifest.json", "不是可读的 JSON，恢复时不会写入任何内容"});
    }
  } else if (!archive.FindEntry("metadata.json")) {
    problems.push_back(
        {"", "档案中没有 manifest.json（也没有旧版的 metadata.json），恢复时不会写入任何内容"});
  }
  return verification;
}

}  // namespace tidewell
