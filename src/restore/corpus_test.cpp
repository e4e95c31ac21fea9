// Inspection and restore over the corpus of damaged and hostile archives in
// tests/corpus (made by tests/corpus/make-corpus.py): no crash, a clear
// message, and a failed restore leaves the target exactly as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "base/path_text.h"
#include "restore/archive_inspection.h"
#include "restore/environment_restore.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::SnapshotTree;

// Answers every download with a valid extension package, so legacy archives
// get as far as their own content.
class PackageDownload final : public ProcessRunner {
 public:
  // Writes a real one-entry ZIP to the path that DownloadTarget finds in the command line, so code
  // that opens the download afterwards finds an archive there. No process is started and the
  // network is not used.
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    // The stream is a temporary, destroyed at the end of this statement, so the data is flushed
    // and the file closed before Run returns. Binary mode keeps Windows from rewriting newline
    // bytes inside the ZIP.
    std::ofstream(testing::DownloadTarget(argv), std::ios::binary)
        << testing::ZipBytes({{"Quorvel_Manager.rb", "l"}});
    return ProcessOutput{0, ""};
  }
  // An error rather than success, so a restore that tried to launch something would be told it
  // failed.
  Status StartDetached(const std::vector<std::string>&) override { return Error{"unused"}; }
};

// Both texts are compared as prefixes, so a row can stop at "无法解析档案: " and leave the library's
// detail after it open.
struct Expected {
  std::string inspection;  // the start of the answer
  std::string restore;
  // Left out, it is empty and no file is looked for. The list need not be complete: extra files in
  // the result do not fail the test.
  std::vector<std::string> restored = {};  // files below the roaming folder afterwards
};

// Keyed by the archive's file name. The two answers are independent: deep-manifest.qvl is refused
// by inspection yet restores successfully, while deflate-bomb.qvl inspects well and fails only
// when its content is copied.
const std::map<std::string, Expected> kExpected = {
    {"absurd-sizes.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"central-directory-past-end.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"central-directory-size-absurd.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"comment-longer-than-file.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"deflate-bomb.qvl", {"{\"data\":", "拷贝文件内容失败: Plugins/bomb.rb: "}},
    {"empty.qvl", {"不是有效的压缩包格式: Not a zip archive", "无法解析档案: Not a zip archive"}},
    {"encrypted-plugin.qvl",
     {"{\"data\":", "拷贝文件内容失败: Plugins/secret.rb: Encryption method not supported"}},
    {"end-record-only.qvl",
     {"档案损坏或格式不支持: 未找到 manifest.json 或 metadata.json", "环境部署完毕"}},
    {"entry-count-absurd.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"file-where-folder-goes.qvl",
     {"{\"data\":", "档案中有两个条目写入同一位置: Plugins/x 与 Plugins/x/y.rb"}},
    {"hostile-names.qvl", {"{\"data\":", "环境部署完毕"}},
    {"gbk-names.qvl",
     {"{\"data\":", "环境部署完毕", {"Plugins/插件.rb", "Plugins/中文.rb", "Plugins/插件/昞.rb"}}},
    {"gbk-name-flagged-utf8.qvl", {"{\"data\":", "环境部署完毕", {"Plugins/中文.rb"}}},
    {"backslash-folder-entry.qvl", {"{\"data\":", "环境部署完毕", {"Plugins/sub/c.rb"}}},
    {"same-path-twice.qvl",
     {"{\"data\":", "档案中有两个条目写入同一位置: Plugins/a.rb 与 Plugins\\a.rb"}},
    {"same-path-after-replacement.qvl",
     {"{\"data\":",
      "档案中有两个条目写入同一位置: Plugins/\xEF\xBF\xBD.rb 与 Plugins/\xEF\xBF\xBD.rb"}},
    {"deep-manifest.qvl",
     {"解析 JSON 失败: JSON text nested deeper than 512 levels", "环境部署完毕"}},
    {"deep-subsets.qvl", {"{\"data\":", "环境部署完毕", {"Plugins/a.rb"}}},
    {"many-values-manifest.qvl",
     {"解析 JSON 失败: JSON text holds more than 1000000 values", "环境部署完毕"}},
    {"legacy-deep-shortcuts.qvl",
     {"{\"data\":", "旧版环境升级并部署完毕！", {"Plugins/legacy.rb", "Plugins/Quorvel_Manager.rb"}}},
    {"legacy-damaged-plugins.qvl", {"{\"data\":", "写入文件失败: Plugins/legacy.rb: "}},
    {"local-header-past-end.qvl", {"{\"data\":", "拷贝文件内容失败: Plugins/a.rb: "}},
    {"local-name-differs.qvl", {"{\"data\":", "环境部署完毕"}},
    {"manifest-crc-mismatch.qvl", {"manifest.json: CRC error", "无法读取 manifest.json: manifest.json: CRC error"}},
    {"overlapping-entries.qvl", {"{\"data\":", "环境部署完毕"}},
    {"plain-text.qvl",
     {"不是有效的压缩包格式: Not a zip archive", "无法解析档案: Not a zip archive"}},
    {"plugin-crc-mismatch.qvl", {"{\"data\":", "拷贝文件内容失败: Plugins/z.rb: CRC error"}},
    {"truncated-half.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"truncated-in-central-directory.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"truncated-last-byte.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
    {"undecodable-bzip2.qvl", {"{\"data\":", "拷贝文件内容失败: Styles/z.style: "}},
    {"undecodable-deflate.qvl", {"{\"data\":", "拷贝文件内容失败: Styles/z.style: "}},
    {"undecodable-lzma.qvl", {"{\"data\":", "拷贝文件内容失败: Styles/z.style: "}},
    {"undecodable-xz.qvl", {"{\"data\":", "拷贝文件内容失败: Styles/z.style: "}},
    {"undecodable-zstd.qvl", {"{\"data\":", "拷贝文件内容失败: Styles/z.style: "}},
    {"unknown-method.qvl",
     {"{\"data\":", "拷贝文件内容失败: Plugins/ppmd.rb: Compression method not supported (98)"}},
    {"zip64-locator-to-nowhere.qvl", {"不是有效的压缩包格式: ", "无法解析档案: "}},
};

TEST(RestoreCorpus, DamagedArchivesFailCleanlyAndChangeNothing) {
  const std::filesystem::path corpus = std::filesystem::path(TIDEWELL_SOURCE_DIR) / "tests/corpus";
  std::set<std::string> seen;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    if (file.path().extension() != ".qvl") continue;
    const std::string name = file.path().filename().string();
    SCOPED_TRACE(name);
    seen.insert(name);
    const auto expected = kExpected.find(name);
    // Has to be an ASSERT, since the lines below dereference the iterator. It ends the whole test,
    // so archives not yet visited are not run.
    ASSERT_NE(expected, kExpected.end()) << "add the expected answers for " << name;

    auto info = ReadBackupInfo(RealFileSystem(), file.path());
    // Success and failure are folded into one string, so a single table column covers both: a row
    // starting with {"data": expects JSON, other rows expect an error message.
    const std::string inspection = info.ok() ? CompactJsonText(*info) : info.message();
    EXPECT_TRUE(inspection.starts_with(expected->second.inspection)) << inspection;

    // Built anew for each archive, so what one restore writes cannot affect the next one's
    // snapshots.
    testing::SketchUpFixture sketchup;
    testing::ScopedTempDir temp;
    testing::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", temp.path().string());
    sketchup.AddVersion("2024", R"({"Windows Only":{"Settings":{}}})", "{}");
    // Files in three folders give a failed restore something to lose; with an empty tree the
    // comparison below would miss deleted or overwritten user files.
    sketchup.AddRoamingFiles(
        "2024", {{"Plugins/old.rb", "old"}, {"Templates/t.skp", "t"}, {"Styles/s.style", "s"}});
    // Taken after the setup and right before the restore, so any difference comes from the restore
    // itself.
    const auto before = SnapshotTree(sketchup.dir().path());
    PackageDownload download;
    RestoreServices services{RealFileSystem(), download, "https://vendor.example"};
    auto restored =
        ExecuteRestore({file.path(), "2024", true, true, true}, sketchup.locations(), services);
    const std::string answer = restored.ok() ? *restored : restored.message();
    EXPECT_TRUE(answer.starts_with(expected->second.restore)) << answer;
    const auto after = SnapshotTree(sketchup.dir().path());
    // A successful restore is expected to change the tree, so only failures are compared with the
    // earlier snapshot.
    if (!restored.ok()) {
      EXPECT_EQ(after, before);
    }
    // Checked after successes too: no path holding the temporary backup marker may remain either
    // way.
    for (const auto& [path, content] : after) {
      EXPECT_EQ(path.find("_qvlbak_temp"), std::string::npos) << path;
    }
    // Names go through PathFromUtf8 because some rows hold Chinese text, which a plain narrow
    // string would not carry reliably on Windows. Only the file's presence is checked, not its
    // content.
    for (const std::string& file : expected->second.restored) {
      EXPECT_TRUE(std::filesystem::is_regular_file(sketchup.Roaming("2024") / PathFromUtf8(file))) << file;
    }
  }
  // Each name in seen was found in the table, so equal sizes mean that every row had its archive.
  // Deleting one archive but keeping its row leaves seen one short and fails here.
  EXPECT_EQ(seen.size(), kExpected.size());
}

}  // namespace
}  // namespace tidewell
