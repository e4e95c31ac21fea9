// A carried tree added through the table alone travels the whole way: the
// statistics count it, a backup writes it, verification and the dry run see
// it, and a restore replaces it, keeping what it does not carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "archive/backup_creation.h"
#include "environment/carried_parts.h"
#include "environment/environment_statistics.h"
#include "restore/archive_verification.h"
#include "restore/environment_restore.h"
#include "support/restore_zip_builder.h"
#include "support/sketchup_fixture.h"
#include "support/zip_inspection.h"

namespace tidewell {
namespace {

using testing::ScopedTempDir;
using testing::SketchUpFixture;
using testing::SnapshotTree;

constexpr char kVersion[] = "2024";
// The statistics calls below use {false, false, true} instead, which leaves only the environment
// part switched on.
constexpr PartSelection kEverything{true, true, true};

// The built-in table with a made-up fourth tree: material files, switched
// on with the environment, from a "Materials" folder in the roaming folder.
class TableWithMaterials {
 public:
  TableWithMaterials() {
    const CarriedParts& built_in = BuiltInCarriedParts();
    // The built-in rows are copied, so adding one here leaves the shared table as it was for other
    // tests.
    trees_.assign(built_in.trees.begin(), built_in.trees.end());
    trees_.push_back({"Materials", Part::kEnvironment,
                      [](const VersionFolders& folders) { return folders.roaming() / "Materials"; },
                      "skm", "材质文件夹", TreeCount::kCarriedFiles});
    // Assigned after the push_back so that the table takes in the added tree; the blocks remain
    // the built-in ones.
    parts_ = {trees_, built_in.blocks};
  }
  // The reference is good only while this object lives, so each test keeps its table as a local
  // until the end.
  const CarriedParts& parts() const { return parts_; }

 private:
  std::vector<CarriedTree> trees_;
  CarriedParts parts_;
};

TEST(CarriedParts, ATreeAddedToTheTableIsCountedBackedUpVerifiedPlannedAndRestored) {
  const TableWithMaterials table;
  SketchUpFixture source;
  source.AddVersion(kVersion);
  // Two files carry the tree's extension, one of them in capitals and in a subfolder; notes.txt
  // lies in the same tree without it, and a.rb belongs to another part.
  source.AddRoamingFiles(kVersion, {{"Plugins/a.rb", "a"},
                                    {"Materials/wood.skm", "wood"},
                                    {"Materials/stone/grey.SKM", "grey"},
                                    {"Materials/notes.txt", "not a material"}});

  auto statistics = CalculateEnvironmentStatistics(source.locations(), kVersion,
                                                   {false, false, true}, table.parts());
  ASSERT_TRUE(statistics.ok()) << statistics.message();
  // wood.skm and grey.SKM count, which shows that the extension is matched without regard to case.
  EXPECT_EQ(statistics->env_count, 2u);
  // Four bytes of "wood" and four of "grey"; the 14 bytes of notes.txt and the plugin's single
  // byte stay out.
  EXPECT_EQ(statistics->folder_bytes, 8u);
  // The same folder and selection with the built-in table give zero, so the count above comes from
  // the added row alone.
  auto without = CalculateEnvironmentStatistics(source.locations(), kVersion, {false, false, true});
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(without->env_count, 0u);

  ScopedTempDir out;
  BackupRequest request;
  request.su_version = kVersion;
  request.parts = kEverything;
  request.output_path = (out / "m.qvl").string();
  // The creation time is a fixed moment, 480000 hours after the clock's epoch, so the backup does
  // not depend on when the test runs.
  ASSERT_TRUE(CreateBackup(request, source.locations(), RealFileSystem(),
                           std::chrono::system_clock::time_point(std::chrono::hours(480000)),
                           table.parts())
                  .ok());
  auto entries = testing::ReadWithLibzip(out / "m.qvl");
  entries.erase(entries.begin(), entries.begin() + 3);  // manifest and the two subsets
  // One plugin and two material files remain; notes.txt was not backed up.
  ASSERT_EQ(entries.size(), 3u);
  // This has to be checked before the sort: the built-in tree is written ahead of the added one,
  // but "Materials" sorts before "Plugins".
  EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"Plugins/a.rb", "a"}));
  std::sort(entries.begin(), entries.end());  // a folder lists in no fixed order
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{
                         {"Materials/stone/grey.SKM", "grey"},
                         {"Materials/wood.skm", "wood"},
                         {"Plugins/a.rb", "a"}}));

  // Verification needs the same table, or it would not check the Materials entries for collisions.
  auto verified = VerifyArchive(RealFileSystem(), out / "m.qvl", nullptr, table.parts());
  ASSERT_TRUE(verified.ok());
  EXPECT_TRUE(verified->problems.empty());

  SketchUpFixture target;
  target.AddVersion(kVersion);
  // One file that the archive replaces, one of the carried kind that it lacks, and one of a kind
  // the tree does not carry.
  target.AddRoamingFiles(kVersion, {{"Materials/wood.skm", "old wood"},
                                    {"Materials/old.skm", "old"},
                                    {"Materials/mine.txt", "kept"}});
  // Plan and restore share this request, so the changes foretold can be held against the final
  // folder.
  const RestoreRequest restore{out / "m.qvl", kVersion, kEverything};
  auto plan = PlanRestore(restore, target.locations(), RealFileSystem(), table.parts());
  ASSERT_TRUE(plan.ok()) << plan.message();
  // The step is looked up by its target folder, so the test does not rely on the order of the
  // plan's folders.
  const auto materials =
      std::find_if(plan->folders.begin(), plan->folders.end(), [&](const auto& step) {
        return step.target == target.Roaming(kVersion) / "Materials";
      });
  // This must stop the test on failure, since the iterator is dereferenced right after.
  ASSERT_NE(materials, plan->folders.end());
  std::vector<std::pair<PlannedFileChange::Kind, std::string>> changes;
  for (const PlannedFileChange& change : materials->changes) {
    changes.push_back({change.kind, change.path});
  }
  // The archive's files come first, then the removals. mine.txt is not mentioned, because its
  // extension puts it outside the tree.
  EXPECT_EQ(changes, (std::vector<std::pair<PlannedFileChange::Kind, std::string>>{
                         {PlannedFileChange::Kind::kAdded, "stone/grey.SKM"},
                         {PlannedFileChange::Kind::kReplaced, "wood.skm"},
                         {PlannedFileChange::Kind::kRemoved, "old.skm"}}));

  RestoreServices services{RealFileSystem(), RealProcessRunner(), ""};
  auto restored = ExecuteRestore(restore, target.locations(), services, table.parts());
  ASSERT_TRUE(restored.ok()) << restored.message();
  // The folder matches the plan: old.skm is gone, wood.skm has the archive's text and mine.txt
  // survives. A folder shows up as a name with a trailing slash and empty content.
  EXPECT_EQ(SnapshotTree(target.Roaming(kVersion) / "Materials"),
            (std::vector<std::pair<std::string, std::string>>{{"mine.txt", "kept"},
                                                              {"stone/", ""},
                                                              {"stone/grey.SKM", "grey"},
                                                              {"wood.skm", "wood"}}));
}

TEST(CarriedParts, VerificationAndRestoreCheckTheTableTreesForEntriesOnOnePath) {
  const TableWithMaterials table;
  ScopedTempDir dir;
  // To the ZIP format these are two different names, but with '\' taken as a separator both lead
  // to Materials/a.skm.
  testing::WriteZip(dir / "a.qvl", {{"manifest.json", R"({"payload":{"has_env":true}})"},
                                    {"Materials/a.skm", "1"},
                                    {"Materials\\a.skm", "2"}});
  // Without a Materials row neither entry would be restored, so there is nothing to collide.
  auto built_in = VerifyArchive(RealFileSystem(), dir / "a.qvl");
  ASSERT_TRUE(built_in.ok());
  EXPECT_TRUE(built_in->problems.empty()) << "outside every built-in tree";

  auto with_materials = VerifyArchive(RealFileSystem(), dir / "a.qvl", nullptr, table.parts());
  // A collision is a listed problem and not a failed call, so the result is still ok.
  ASSERT_TRUE(with_materials.ok());
  // Exactly one problem: the exact comparison already finds the pair, so the one ignoring case is
  // not run.
  ASSERT_EQ(with_materials->problems.size(), 1u);
  EXPECT_NE(with_materials->problems[0].problem.find("Materials\\a.skm"), std::string::npos)
      << with_materials->problems[0].problem;

  SketchUpFixture target;
  target.AddVersion(kVersion);
  RestoreServices services{RealFileSystem(), RealProcessRunner(), ""};
  // A restore with the same table treats the pair as an error and names the offending entry.
  auto restored = ExecuteRestore({dir / "a.qvl", kVersion, kEverything}, target.locations(),
                                 services, table.parts());
  ASSERT_FALSE(restored.ok());
  EXPECT_NE(restored.message().find("Materials\\a.skm"), std::string::npos) << restored.message();
  // The refusal comes before the tree is put in place, so the target gains no Materials folder.
  EXPECT_FALSE(std::filesystem::exists(target.Roaming(kVersion) / "Materials"));
}

}  // namespace
}  // namespace tidewell
