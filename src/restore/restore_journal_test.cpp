/*
 * Runs the journal through write, read and remove on the real file system, each case in its own
 * temporary folder. Records are built by hand and no restore runs, so the target paths in them
 * need not exist. One test follows large old bytes through repeated writes until the folder is
 * empty again; the other damages them on disk and expects the read to fail.
 */
#include "restore/restore_journal.h"

#include <gtest/gtest.h>

#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ScopedTempDir;

// Bytes no JSON text holds as they are: every byte value, invalid UTF-8 too.
std::string AllByteValues(std::size_t size) {
  std::string bytes(size, '\0');
  // The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes: index 0
  // gives 0, index 256 gives 1. Misplaced blocks therefore show up in a comparison.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

TEST(RestoreJournal, OldBytesOfAnySizeComeBackExactlyAndLeaveWithTheJournal) {
  ScopedTempDir dir;
  FileSystem& file_system = RealFileSystem();
  JournalRecord record;
  record.folders.push_back({dir / "Plugins", true, {}});
  record.files.push_back({dir / "PrivatePreferences.json", AllByteValues(12 << 20), std::nullopt});
  // A file that did not exist before must come back as nothing, not as empty bytes.
  record.files.push_back({dir / "new.json", std::nullopt, std::nullopt});
  record.files.push_back({dir / "SharedPreferences.json", AllByteValues(11 << 20), std::nullopt});
  RestoreJournal journal(file_system, dir / kJournalFileName);
  ASSERT_TRUE(journal.Write(record).ok());
  record.committed = true;
  ASSERT_TRUE(journal.Write(record).ok());  // the old bytes are not written again

  // A fresh object has only the disk to read from, not the writer's state.
  auto read = RestoreJournal(file_system, dir / kJournalFileName).Read();
  ASSERT_TRUE(read.ok()) << read.message();
  ASSERT_TRUE(read->has_value());
  EXPECT_TRUE((*read)->committed);
  ASSERT_EQ((*read)->files.size(), 3u);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary.
  EXPECT_TRUE((*read)->files[0].previous == record.files[0].previous);
  EXPECT_FALSE((*read)->files[1].previous);
  EXPECT_TRUE((*read)->files[2].previous == record.files[2].previous);
  EXPECT_LT(std::filesystem::file_size(dir / kJournalFileName), 4096u);

  // A record that keeps only old folders needs no old bytes.
  JournalRecord rest;
  rest.committed = true;
  rest.leftovers = {dir / "Plugins_qvlbak_temp_1"};
  ASSERT_TRUE(journal.Write(rest).ok());
  EXPECT_EQ(testing::FolderNames(dir.path()), std::vector<std::string>{kJournalFileName});
  ASSERT_TRUE(journal.Remove().ok());
  EXPECT_TRUE(testing::FolderNames(dir.path()).empty());
}

TEST(RestoreJournal, OldBytesThatAreMissingOrCutShortMakeADamagedRecord) {
  for (const bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "cut short");
    ScopedTempDir dir;
    FileSystem& file_system = RealFileSystem();
    JournalRecord record;
    record.files.push_back({dir / "SharedPreferences.json", std::string("old bytes"), std::nullopt});
    RestoreJournal journal(file_system, dir / kJournalFileName);
    ASSERT_TRUE(journal.Write(record).ok());
    const std::filesystem::path old_bytes = dir / (std::string(kJournalFileName) + ".previous.0");
    ASSERT_TRUE(std::filesystem::exists(old_bytes));
    if (missing) {
      std::filesystem::remove(old_bytes);
    } else {
      // The file still opens, but holds 3 of its 9 bytes.
      std::filesystem::resize_file(old_bytes, 3);
    }
    auto read = journal.Read();
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.message().starts_with("记录文件 " + (dir / kJournalFileName).string() +
                                           " 已损坏"))
        << read.message();
  }
}

}  // namespace
}  // namespace tidewell
