/*
 * Holds the quick reader against ZipArchive: whatever QuickReadRootEntry answers, ThroughLibzip
 * must answer with the same name and text. The first test builds small archives in memory, some of
 * them altered byte by byte, states for each whether an answer is expected, and then runs over the
 * stored corpus, where declining is fine but disagreeing is not. The second writes a real archive
 * with more entries than a 16-bit count can hold.
 */
#include "restore/quick_entry_read.h"

#include <gtest/gtest.h>

#include <fstream>

#include "archive/zip_writer.h"
#include "restore/zip_reader.h"
#include "support/restore_zip_builder.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ScopedTempDir;
using testing::ZipEntrySpec;

// The order is the preference: manifest.json wins over metadata.json wherever the two stand in the
// archive.
constexpr std::string_view kNames[] = {"manifest.json", "metadata.json"};

// The thorough road: libzip finds the first openable descriptive entry.
std::optional<QuickEntryText> ThroughLibzip(const std::filesystem::path& archive) {
  auto opened = ZipArchive::Open(RealFileSystem(), archive);
  if (!opened.ok()) return std::nullopt;
  for (const std::string_view name : kNames) {
    auto index = (*opened)->FindEntry(name);
    // An entry that is missing or cannot be opened passes the turn to the next name, whereas a
    // failed read below ends the search. The quick road is stricter: it declines an archive whose
    // manifest is encrypted even with metadata.json beside it.
    if (!index || !(*opened)->OpenEntry(*index).ok()) continue;
    auto text = (*opened)->ReadEntryText(*index);
    if (!text.ok()) return std::nullopt;
    return QuickEntryText{std::string(name), *text};
  }
  return std::nullopt;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before anything reads it. Opening it also cuts off what an earlier case left there.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The archive with `comment` as its comment (the builder writes none).
std::string WithComment(std::string archive, const std::string& comment) {
  // With no comment yet, the last two bytes of the archive are the comment length, low byte first.
  // The 12 characters of "made by hand" give 0x0C and 0x00.
  archive[archive.size() - 2] = static_cast<char>(comment.size() & 0xFF);
  archive[archive.size() - 1] = static_cast<char>(comment.size() >> 8);
  return archive + comment;
}

// The longest names are "Plugins/" plus 65527 letters, 8 + 65527 = 65535 bytes, the most a 16-bit
// length can state. The fake end record in a comment is 4 + 18 = 22 bytes, as long as a real one
// without a comment.
TEST(QuickReadRootEntry, ReadsPlainArchivesAndLeavesTheRestToLibzipWhichAgrees) {
  ScopedTempDir dir;
  const std::string manifest = R"({"version":"1.0"})";
  const std::vector<ZipEntrySpec> plain = {{"manifest.json", manifest, testing::kDeflate},
                                           {"Plugins/a.rb", "puts 1"}};
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> quick_text;  // nothing: the quick road declines
  } cases[] = {
      {"deflated manifest", testing::ZipBytes(plain), manifest},
      {"stored manifest after other entries",
       testing::ZipBytes({{"Plugins/a.rb", "x"}, {"manifest.json", "{}"}}), "{}"},
      {"two manifests: the first one",
       testing::ZipBytes({{"manifest.json", "[1]"}, {"manifest.json", "[2]"}}), "[1]"},
      {"legacy metadata only", testing::ZipBytes({{"metadata.json", "{}"}}), "{}"},
      // A record of the longest name is larger than one step of reading.
      {"names of the greatest length before the manifest",
       testing::ZipBytes({{"Plugins/" + std::string(65527, 'a'), "x"},
                          {"Plugins/" + std::string(65527, 'b'), "y"},
                          {"manifest.json", "{}"}}),
       "{}"},
      {"plain comment", WithComment(testing::ZipBytes(plain), "made by hand"), manifest},
      {"encrypted manifest beside metadata",
       testing::ZipBytes(
           {{"manifest.json", "{}", testing::kStored, std::nullopt, std::nullopt, std::nullopt, 1},
            {"metadata.json", "{}"}}),
       std::nullopt},
      {"manifest compressed with bzip2",
       testing::ZipBytes({{"manifest.json", "{}", testing::kBzip2}}), std::nullopt},
      {"manifest with a wrong CRC-32",
       testing::ZipBytes({{"manifest.json", "{}", testing::kStored, std::nullopt, 0x1234}}),
       std::nullopt},
      {"manifest with a wrong size",
       testing::ZipBytes(
           {{"manifest.json", "{}", testing::kDeflate, std::nullopt, std::nullopt, 3}}),
       std::nullopt},
      {"no descriptive entry", testing::ZipBytes({{"Plugins/a.rb", "x"}}), std::nullopt},
      {"a damaged record after the manifest's",
       [&] {
         std::string bytes = testing::ZipBytes(plain);
         // The inner find meets the first directory record, the manifest's, and the outer one
         // starts a byte later and so meets the second. Spoiling its signature leaves the
         // manifest's own record intact, which shows that later records count too.
         bytes[bytes.find("PK\x01\x02", bytes.find("PK\x01\x02") + 1) + 2] = 'X';
         return bytes;
       }(),
       std::nullopt},
      {"a second end record in the comment",
       WithComment(testing::ZipBytes(plain), std::string("PK\x05\x06", 4) + std::string(18, '\0')),
       std::nullopt},
      {"bytes after the end record", testing::ZipBytes(plain) + "junk", std::nullopt},
      {"directory does not reach the end record",
       [&] {
         // The end record takes the last 22 bytes, so the inserted byte falls right before it.
         std::string bytes = testing::ZipBytes(plain);
         // One byte of padding between the directory and the end record.
         return bytes.insert(bytes.size() - 22, 1, '\0');
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "a.qvl", c.bytes);
    const auto quick = QuickReadRootEntry(RealFileSystem(), dir / "a.qvl", kNames);
    // Compares optionals, so a case fails both when the text differs and when an answer comes
    // where none was expected, or the reverse.
    EXPECT_EQ(quick ? std::optional(quick->text) : std::nullopt, c.quick_text);
    if (quick) {
      const auto thorough = ThroughLibzip(dir / "a.qvl");
      ASSERT_TRUE(thorough.has_value());
      EXPECT_EQ(quick->name, thorough->name);
      EXPECT_EQ(quick->text, thorough->text);
    }
  }

  // Damaged and hostile archives: whatever the quick road reads, libzip reads too.
  const std::filesystem::path corpus = std::filesystem::path(TIDEWELL_SOURCE_DIR) / "tests/corpus";
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    if (file.path().extension() != ".qvl") continue;
    SCOPED_TRACE(file.path().filename().string());
    const auto quick = QuickReadRootEntry(RealFileSystem(), file.path(), kNames);
    // Declining is a valid outcome for a corpus file; agreement is asked for only when there is an
    // answer.
    if (!quick) continue;
    const auto thorough = ThroughLibzip(file.path());
    ASSERT_TRUE(thorough.has_value());
    EXPECT_EQ(quick->name, thorough->name);
    EXPECT_EQ(quick->text, thorough->text);
  }
}

// One manifest and 70000 plugin files make 70001 entries, above the 65535 that the plain end
// record can count.
TEST(QuickReadRootEntry, ReadsTheProgramsOwnArchiveWithZip64EndRecords) {
  ScopedTempDir dir;
  auto file = RealFileSystem().CreateFile(dir / "many.qvl");
  ASSERT_TRUE(file.ok());
  {
    // The inner scope ends the writer's life before the file it refers to is closed.
    ZipWriter writer(**file, {ZipMethod::kDeflate, {}});
    ASSERT_TRUE(writer.AddEntry("manifest.json", "{\"a\": 1}").ok());
    for (int i = 0; i < 70000; ++i) {
      ASSERT_TRUE(writer.AddEntry("Plugins/" + std::to_string(i) + ".rb", "x").ok());
    }
    ASSERT_TRUE(writer.Finish().ok());
  }
  ASSERT_TRUE((*file)->Close().ok());
  const auto quick = QuickReadRootEntry(RealFileSystem(), dir / "many.qvl", kNames);
  ASSERT_TRUE(quick.has_value());
  // The manifest is the first entry, yet the answer comes only after the records of the other
  // 70000 have been walked.
  EXPECT_EQ(quick->name, "manifest.json");
  EXPECT_EQ(quick->text, "{\"a\": 1}");
}

}  // namespace
}  // namespace tidewell
