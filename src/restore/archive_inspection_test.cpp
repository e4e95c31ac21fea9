/*
 * Compares what ReadBackupInfo answers for small archives with the exact text expected. Answer
 * turns a result and an error alike into a string, so one table can hold cases of both kinds. The
 * second test covers malformed JSON and paths that cannot be opened as an archive.
 */
#include "restore/archive_inspection.h"

#include <gtest/gtest.h>

#include "platform/system_error.h"
#include "support/restore_zip_builder.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ScopedTempDir;
using testing::WriteZip;
using testing::ZipEntrySpec;

// The members are out of alphabetical order here, while the first case expects them sorted:
// "created_at" moves from fifth place to first.
constexpr char kManifest[] =
    R"({"version":"1.0","creator":"Quorvel Sync","su_version":"2024","payload":)"
    R"({"has_plugins":true,"plugins_count":3},"created_at":"2025-01-02T03:04:05+08:00",)"
    R"("creator_version":"0.5.7","description":"说明"})";

// The answer as the page receives it: the result, or the error text.
std::string Answer(const std::filesystem::path& archive) {
  auto info = ReadBackupInfo(RealFileSystem(), archive);
  return info.ok() ? CompactJsonText(*info) : info.message();
}

TEST(ReadBackupInfo, TellsTheGenerationsApartAndPassesTheDocumentOn) {
  ScopedTempDir dir;
  struct Case {
    std::string name;
    std::vector<ZipEntrySpec> entries;
    std::string answer;
  };
  // Preference does not follow archive order: with metadata.json stored first, the manifest still
  // wins. Fallback to metadata.json happens only when the manifest is absent or cannot be opened;
  // one that opens but fails its checksum or its parse ends in an error. Names must match exactly,
  // so "Manifest.json" does not count.
  const Case cases[] = {
      {"v2 manifest, members sorted",
       {{"Plugins/a.rb", "x"}, {"manifest.json", kManifest, testing::kDeflate}},
       R"({"data":{"created_at":"2025-01-02T03:04:05+08:00","creator":"Quorvel Sync",)"
       R"("creator_version":"0.5.7","description":"说明","payload":{"has_plugins":true,)"
       R"("plugins_count":3},"su_version":"2024","version":"1.0"},"engine":"v2"})"},
      {"both descriptive entries: v2 wins",
       {{"metadata.json", R"({"manager_version":"1.2"})"}, {"manifest.json", "{}"}},
       R"({"data":{},"engine":"v2"})"},
      {"legacy metadata with members of its own",
       {{"metadata.json", R"({"includes_shortcuts":true,"zz":[1,{"b":1,"a":2}]})"}},
       R"({"data":{"includes_shortcuts":true,"zz":[1,{"a":2,"b":1}]},"engine":"v1"})"},
      {"manifest that cannot be opened counts as absent",
       {{"manifest.json", "{}", testing::kStored, std::string(20, 'x'), std::nullopt, std::nullopt,
         1},
        {"metadata.json", "{}"}},
       R"({"data":{},"engine":"v1"})"},
      {"array manifest passed on unchanged",
       {{"manifest.json", "[1,\"a\"]"}},
       R"({"data":[1,"a"],"engine":"v2"})"},
      {"manifest only inside a folder",
       {{"backup/manifest.json", "{}"}, {"Manifest.json", "{}"}},
       "档案损坏或格式不支持: 未找到 manifest.json 或 metadata.json"},
      {"byte-order mark",
       {{"manifest.json", "\xEF\xBB\xBF{}"}},
       "解析 JSON 失败: parse error at line 1, column 1: unexpected byte-order mark"},
      {"damaged descriptive entry: the reader's text alone",
       {{"manifest.json", "{}", testing::kStored, std::nullopt, 0x1234}},
       "manifest.json: CRC error"},
      {"not UTF-8",
       {{"metadata.json", "{\"a\":\"\xff\"}"}},
       "metadata.json: 内容不是有效的 UTF-8 文本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes to the same path, so its answer has to be taken before the next round.
    WriteZip(dir / "a.qvl", c.entries);
    EXPECT_EQ(Answer(dir / "a.qvl"), c.answer);
  }
}

TEST(ReadBackupInfo, StrictJsonAndFileFailures) {
  ScopedTempDir dir;
  // The trailing comma is what the strict parser must refuse; only the start of its message is
  // compared.
  WriteZip(dir / "comma.qvl", {{"manifest.json", R"({"a":1,})"}});
  testing::MakeTree(dir.path(), {{"text.qvl", "not an archive"}});
  EXPECT_TRUE(Answer(dir / "comma.qvl").starts_with("解析 JSON 失败: parse error"))
      << Answer(dir / "comma.qvl");
  // This file can be read but is no ZIP, which is the kDamaged kind and gets its own prefix. The
  // missing file and the folder below fail on opening and get the other prefix with the system's
  // text.
  EXPECT_EQ(Answer(dir / "text.qvl"), "不是有效的压缩包格式: Not a zip archive");
  EXPECT_EQ(Answer(dir / "missing.qvl"), "无法打开文件: " + SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_EQ(Answer(dir.path()), "无法打开文件: " + SystemErrorText(std::make_error_code(std::errc::is_a_directory)));
}

}  // namespace
}  // namespace tidewell
