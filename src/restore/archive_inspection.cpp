#include "restore/archive_inspection.h"

#include "restore/quick_entry_read.h"
#include "restore/zip_reader.h"

namespace tidewell {
namespace {

// The descriptive entries in order of preference, with the generation each
// one stands for.
constexpr std::string_view kDescriptiveNames[] = {"manifest.json", "metadata.json"};
constexpr std::string_view kGenerations[] = {"v2", "v1"};

// An entry counts only when it can also be opened: an encrypted entry or one
// with a damaged local header is as good as absent.
bool CanOpen(ZipArchive& archive, std::uint64_t index) { return archive.OpenEntry(index).ok(); }

Result<Json> Describe(const std::string& text, std::string_view engine) {
  auto document = ParseJson(text);
  if (!document.ok()) return Error{"解析 JSON 失败: " + document.message()};
  return Json{{"data", std::move(*document)}, {"engine", engine}};
}

}  // namespace

Result<Json> ReadBackupInfo(FileSystem& file_system, const std::filesystem::path& archive_path) {
  // A plainly well-formed archive is read without opening every entry's
  // record; anything else, failures included, goes through libzip.
  if (auto quick = QuickReadRootEntry(file_system, archive_path, kDescriptiveNames)) {
    return Describe(quick->text, quick->name == kDescriptiveNames[0] ? kGenerations[0]
                                                                      : kGenerations[1]);
  }

  auto archive = ZipArchive::Open(file_system, archive_path);
  if (!archive.ok()) {
    return archive.error().Prefixed(archive.kind() == ErrorKind::kDamaged ? "不是有效的压缩包格式: "
                                                                          : "无法打开文件: ");
  }
  for (std::size_t i = 0; i < std::size(kDescriptiveNames); ++i) {
    auto index = (*archive)->FindEntry(kDescriptiveNames[i]);
    if (!index || !CanOpen(**archive, *index)) continue;
    auto text = (*archive)->ReadEntryText(*index);
    if (!text.ok()) return text.error();
    return Describe(*text, kGenerations[i]);
  }
  return Error{"档案损坏或格式不支持: 未找到 manifest.json 或 metadata.json"};
}

}  // namespace tidewell
