#include "restore/archive_inspection.h"

#include "restore/zip_reader.h"

namespace tidewell {
namespace {

// An entry counts only when it can also be opened: an encrypted entry or one
// with a damaged local header is as good as absent.
bool CanOpen(ZipArchive& archive, std::uint64_t index) { return archive.OpenEntry(index).ok(); }

}  // namespace

Result<Json> ReadBackupInfo(FileSystem& file_system, const std::filesystem::path& archive_path) {
  auto archive =
      ZipArchive::Open(file_system, archive_path, {"无法打开文件: ", "不是有效的压缩包格式: "});
  if (!archive.ok()) return archive.status();

  std::optional<std::uint64_t> descriptive;
  std::string engine;
  for (const auto& [name, generation] :
       {std::pair{"manifest.json", "v2"}, std::pair{"metadata.json", "v1"}}) {
    if (auto index = (*archive)->FindEntry(name); index && CanOpen(**archive, *index)) {
      descriptive = index;
      engine = generation;
      break;
    }
  }
  if (!descriptive) return Error{"档案损坏或格式不支持: 未找到 manifest.json 或 metadata.json"};

  auto text = (*archive)->ReadEntryText(*descriptive);
  if (!text.ok()) return text.status();
  auto document = ParseJson(*text);
  if (!document.ok()) return Error{"解析 JSON 失败: " + document.message()};
  return Json{{"data", std::move(*document)}, {"engine", engine}};
}

}  // namespace tidewell
