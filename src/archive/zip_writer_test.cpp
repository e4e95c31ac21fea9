/*
 * Exercises the ZIP writer by building archives from generated data and reading them back through
 * inspection helpers. Content comes from seeded generators, so a test can rebuild what it wrote
 * and compare. Two small sources feed the streaming form of AddEntry, and two WritableFile classes
 * keep the multi-gigabyte tests cheap. Tests that read an archive back follow a fixed order: add
 * entries, Finish(), destroy the writer, Close() the file, then inspect. The last test injects
 * read and write faults and checks that the first error sticks.
 */
#include "archive/zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>

#include "support/faulty_file_system.h"
#include "support/temp_tree.h"
#include "support/zip_inspection.h"

namespace tidewell {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;
using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::InspectZip;
using testing::MakeTree;
using testing::ScopedTempDir;

// ZIP keeps Unix mode bits in the upper half of the 32-bit external attributes, so the expected
// value is 0x81A40000.
constexpr std::uint64_t kRegularFileMode = 0100644u << 16;

// Computed with zlib over the original content, so the checksum found in the archive is compared
// with one the writer did not supply. The length is narrowed to uInt, so `data` must stay below 4
// GiB.
std::uint32_t Crc(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Compressible but not trivially so, and different for every seed.
std::string SampleBytes(std::size_t size, unsigned seed) {
  // The standard fixes the sequence of mt19937 for a given seed. Equal arguments therefore give
  // equal bytes, which the round-trip test needs because it calls SampleEntries() again for the
  // expected content.
  std::mt19937 random(seed);
  static const char* const kWords[] = {"Face ", "Edge ", "Component ", "0.25 ", "Layer0 ", "\n"};
  std::string bytes;
  while (bytes.size() < size) {
    // One turn in four adds 40 random bytes and the others add a word averaging 5.5 bytes, so
    // roughly 70% of the result is noise and the rest repeats.
    if (random() % 4 == 0) {
      for (int i = 0; i < 40; ++i) bytes.push_back(static_cast<char>(random()));
    } else {
      bytes += kWords[random() % 6];
    }
  }
  // The last turn can overshoot by up to 39 bytes; cutting back gives exactly `size`.
  bytes.resize(size);
  return bytes;
}

// Photos inside a model: runs of noise, which the writer stores, between
// runs of compressible bytes, none of them aligned to the writer's pieces.
std::string NoiseAndSampleBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes;
  for (bool noise = true; bytes.size() < size; noise = !noise) {
    // Runs last from 20000 to 169999 bytes, so several of them, of both kinds, fall within each 1
    // MiB.
    const std::size_t run = 20000 + random() % 150000;
    if (!noise) {
      // Adding the current length to the seed gives the compressible runs different seeds, so they
      // do not simply repeat one another.
      bytes += SampleBytes(run, seed + static_cast<unsigned>(bytes.size()));
      continue;
    }
    for (std::size_t i = 0; i < run; ++i) bytes.push_back(static_cast<char>(random()));
  }
  bytes.resize(size);
  return bytes;
}

// Hands out its content a few odd-sized pieces at a time, as a slow file might.
class TricklingSource final : public ByteSource {
 public:
  explicit TricklingSource(std::string content) : content_(std::move(content)) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    // At most 7001 bytes per call, which does not divide 1 MiB, so reads do not line up with job
    // boundaries. Once the content is used up the count is 0, which marks the end.
    const std::size_t count = std::min({size, content_.size() - position_, std::size_t{7001}});
    std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::string content_;
  std::size_t position_ = 0;
};

// `size` zero bytes.
class ZeroSource final : public ByteSource {
 public:
  explicit ZeroSource(std::uint64_t size) : left_(size) {}
  Result<std::size_t> Read(void* buffer, std::size_t size) override {
    // The minimum is taken in 64 bits and narrowed afterwards. It cannot exceed `size`, so the
    // cast loses nothing even when more than 4 GiB are left.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, left_));
    std::memset(buffer, 0, count);
    left_ -= count;
    return count;
  }

 private:
  std::uint64_t left_;
};

// Leaves holes where only zeros are written, so a test archive of several
// gigabytes takes almost no disk space and little time.
class SparseFile final : public WritableFile {
 public:
  explicit SparseFile(std::unique_ptr<WritableFile> real) : real_(std::move(real)) {}
  Status Write(const void* data, std::size_t size) override {
    static const char kZeros[1 << 16] = {};
    const char* bytes = static_cast<const char*>(data);
    bool zeros = true;
    // Compares 64 KiB at a time, with a shorter last step, and stops at the first block that holds
    // a non-zero byte.
    for (std::size_t done = 0; zeros && done < size; done += sizeof kZeros) {
      zeros = std::memcmp(bytes + done, kZeros, std::min(sizeof kZeros, size - done)) == 0;
    }
    // Zeros are only counted, not written; the skipped range reads back as zeros once the file
    // extends past it. Real data must go through WriteAt at `end_`, because the wrapped file's own
    // write position does not move over the holes.
    Status written = zeros ? Status::Ok() : real_->WriteAt(end_, data, size);
    end_ += size;
    trailing_hole_ = zeros;
    return written;
  }
  Status WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    // `end_` stays as it is: this call patches bytes that Write has already passed, such as a
    // local header completed after its data.
    return real_->WriteAt(offset, data, size);
  }
  Status Sync() override { return real_->Sync(); }
  Status Close() override {
    // A hole at the very end would leave the real file too short. Writing its last byte as zero
    // sets the full length.
    if (trailing_hole_) {
      const char zero = 0;
      if (Status written = real_->WriteAt(end_ - 1, &zero, 1); !written.ok()) return written;
    }
    return real_->Close();
  }

 private:
  std::unique_ptr<WritableFile> real_;
  // Length of the file as the writer sees it, which may run ahead of the real file while a hole is
  // open.
  std::uint64_t end_ = 0;
  bool trailing_hole_ = false;
};

// Counts what is written and keeps nothing.
class DiscardingFile final : public WritableFile {
 public:
  // Every operation succeeds, so an error seen by a test using this file must come from the writer
  // or the source.
  Status Write(const void*, std::size_t) override { return Status::Ok(); }
  Status WriteAt(std::uint64_t, const void*, std::size_t) override { return Status::Ok(); }
  Status Sync() override { return Status::Ok(); }
  Status Close() override { return Status::Ok(); }
};

std::unique_ptr<WritableFile> CreateOrDie(FileSystem& file_system,
                                          const std::filesystem::path& path) {
  auto file = file_system.CreateFile(path);
  EXPECT_TRUE(file.ok()) << file.message();
  return std::move(*file);
}

TEST(DosDateTime, TakesUtcCalendarTimeWithinTheFormatsYears) {
  // Expected values are {time, date}. For the first case 31.9 seconds becomes 31 / 2 = 15 and the
  // year 2024 - 1980 = 44. The year 2107 gives 127, the most that seven bits hold. Times out of
  // range give the same value as the first representable moment.
  struct Case {
    const char* name;
    std::chrono::system_clock::time_point when;
    DosDateTime expected;
  } cases[] = {
      {"ordinary time, odd second rounds down",
       sys_days{2024y / 3 / 15} + 13h + 45min + 31s + 900ms,
       {13 << 11 | 45 << 5 | 15, 44 << 9 | 3 << 5 | 15}},
      {"first moment representable", sys_days{1980y / 1 / 1}, {0, 1 << 5 | 1}},
      {"last moment representable",
       sys_days{2107y / 12 / 31} + 23h + 59min + 59s,
       {23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31}},
      {"before 1980", sys_days{1979y / 12 / 31} + 23h + 59min + 59s, {0, 1 << 5 | 1}},
      {"after 2107", sys_days{2108y / 1 / 1}, {0, 1 << 5 | 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DosDateTimeFromUtc(c.when), c.expected);
  }
}

struct SampleEntry {
  std::string name;
  std::string content;
  bool trickle;  // through a ByteSource that answers in small pieces
};

std::vector<SampleEntry> SampleEntries() {
  std::vector<SampleEntry> entries = {
      {"manifest.json", "{\n  \"version\": \"1.0\"\n}", false},
      {"Plugins/中文插件.rb", "puts '你好'", true},
      {"Plugins/deep/er/tool.rb", SampleBytes(3000, 1), true},
      {"Plugins/empty.txt", "", false},
      {"Plugins/empty_trickled.txt", "", true},
      // Around the 1 MiB jobs of the compressing workers.
      {"Templates/one_chunk.skp", SampleBytes(1 << 20, 2), false},
      {"Templates/two_chunks.skp", SampleBytes(2 << 20, 3), true},
      {"Templates/several_chunks.skp", SampleBytes((5 << 20) + 12345, 4), false},
      {"Templates/with_photos.skp", NoiseAndSampleBytes((3 << 20) + 777, 7), true},
  };
  // Then an entry that starts 5000 bytes before a job ends, so the piece that
  // continues it has less than Deflate's window before it.
  std::size_t used = 0;
  // Only content counts towards a job, not headers. The entries so far leave 16157 bytes past a
  // multiple of 1 MiB, so the filler gets 1048576 - 5000 - 16157 = 1027419 bytes. The subtraction
  // is unsigned: if changed entries push that remainder above 1 MiB - 5000, it wraps to a huge
  // size.
  for (const SampleEntry& entry : entries) used += entry.content.size();
  entries.push_back(
      {"Styles/filler.style", SampleBytes((1 << 20) - 5000 - used % (1 << 20), 5), false});
  entries.push_back({"Styles/near_the_end.style", SampleBytes(200000, 6), true});
  return entries;
}

TEST(ZipWriter, RoundTripsThroughIndependentReadersWithExactHeaderFields) {
  const DosDateTime modified = DosDateTimeFromUtc(sys_days{2024y / 5 / 1} + 9h + 30min + 4s);
  for (const ZipMethod method : {ZipMethod::kStored, ZipMethod::kDeflate}) {
    SCOPED_TRACE(method == ZipMethod::kStored ? "stored" : "deflate");
    ScopedTempDir dir;
    const std::filesystem::path archive = dir / "out.qvl";
    auto file = CreateOrDie(RealFileSystem(), archive);
    {
      // The writer refers to `*file`, so this inner scope ends its life before the file is closed
      // and inspected.
      ZipWriter writer(*file, {method, modified});
      for (const SampleEntry& entry : SampleEntries()) {
        TricklingSource source(entry.content);
        Status added = entry.trickle ? writer.AddEntry(entry.name, source)
                                     : writer.AddEntry(entry.name, entry.content);
        ASSERT_TRUE(added.ok()) << added.message();
      }
      ASSERT_TRUE(writer.Finish().ok());
    }
    ASSERT_TRUE(file->Close().ok());

    const auto inspected = InspectZip(archive);
    EXPECT_EQ(inspected.comment, "");
    EXPECT_TRUE(inspected.ends_with_end_record);
    EXPECT_FALSE(inspected.has_zip64_end);
    const auto samples = SampleEntries();
    ASSERT_EQ(inspected.entries.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      SCOPED_TRACE(samples[i].name);
      const auto& entry = inspected.entries[i];
      EXPECT_EQ(entry.name, samples[i].name);
      EXPECT_EQ(entry.method, static_cast<int>(method));
      // 3 is the ZIP code for Unix, and 45 below stands for version 4.5.
      EXPECT_EQ(entry.create_system, 3);
      EXPECT_EQ(entry.create_version, 45);
      EXPECT_EQ(entry.external_attr, kRegularFileMode);
      // Bit 11 (0x800) says the name is UTF-8. Just one sample has a non-ASCII name; non-ASCII
      // content must not set the bit.
      EXPECT_EQ(entry.flag_bits, samples[i].name.starts_with("Plugins/中") ? 0x800 : 0);
      EXPECT_EQ(entry.date_time, (std::vector<int>{2024, 5, 1, 9, 30, 4}));
      EXPECT_EQ(entry.extra_hex, "");
      EXPECT_TRUE(entry.local_matches);
      EXPECT_TRUE(entry.read_ok);
      EXPECT_EQ(entry.crc, Crc(samples[i].content));
      EXPECT_EQ(entry.size, samples[i].content.size());
      // The reader hands out contents up to 1 MiB; the CRC stands for larger ones.
      if (samples[i].content.size() <= 1 << 20) {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing up to a megabyte of binary
        // data.
        EXPECT_TRUE(entry.content == samples[i].content);
      }
      if (method == ZipMethod::kStored) {
        EXPECT_EQ(entry.compressed_size, entry.size);
      }
    }
    if (method == ZipMethod::kDeflate) {
      const auto& several = inspected.Entry("Templates/several_chunks.skp");
      // Guards against Deflate entries that are valid but hardly compressed; the repeated words in
      // the sample must save at least a tenth.
      EXPECT_LT(several.compressed_size, several.size * 9 / 10);
    }

    EXPECT_EQ(testing::TestWithUnzip(archive), "");
    const auto read_back = testing::ReadWithLibzip(archive);
    ASSERT_EQ(read_back.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      EXPECT_EQ(read_back[i].first, samples[i].name);
      EXPECT_TRUE(read_back[i].second == samples[i].content) << samples[i].name;
    }
  }
}

TEST(ZipWriter, WritesZip64EndRecordsOnlyForMoreEntriesThanTheNormalRecordHolds) {
  ScopedTempDir dir;
  const std::filesystem::path archive = dir / "many.zip";
  auto file = CreateOrDie(RealFileSystem(), archive);
  // The normal end record counts entries in 16 bits, up to 65535. These entries are tiny, so the
  // count alone calls for Zip64 here, not sizes or offsets.
  constexpr int kEntries = 70000;
  {
    ZipWriter writer(*file, {ZipMethod::kDeflate, {}});
    for (int i = 0; i < kEntries; ++i) {
      ASSERT_TRUE(writer.AddEntry("f" + std::to_string(i), std::to_string(i)).ok());
    }
    ASSERT_TRUE(writer.Finish().ok());
  }
  ASSERT_TRUE(file->Close().ok());

  const auto inspected = testing::InspectZipNames(archive);
  EXPECT_TRUE(inspected.has_zip64_end);
  ASSERT_EQ(inspected.entries.size(), std::size_t{kEntries});
  EXPECT_EQ(inspected.entries.back().name, "f69999");
  const auto read_back = testing::ReadWithLibzip(archive);
  ASSERT_EQ(read_back.size(), std::size_t{kEntries});
  EXPECT_EQ(read_back.back(), (std::pair<std::string, std::string>("f69999", "69999")));
}

TEST(ZipWriter, EntriesBeyondFourGibibytesCarryTheirOffsetInAZip64Field) {
  ScopedTempDir dir;
  const std::filesystem::path archive = dir / "big.zip";
  auto file = std::make_unique<SparseFile>(CreateOrDie(RealFileSystem(), archive));
  // One below 0xFFFFFFFF, the value that ZIP's 32-bit size fields reserve to point to a Zip64
  // field.
  constexpr std::uint64_t kLargestEntry = 0xFFFFFFFEu;
  {
    ZipWriter writer(*file, {ZipMethod::kStored, {}});
    ZeroSource zeros(kLargestEntry);
    ASSERT_TRUE(writer.AddEntry("zeros.bin", zeros).ok());
    ASSERT_TRUE(writer.AddEntry("after.txt", "beyond 4 GiB").ok());
    ASSERT_TRUE(writer.Finish().ok());
  }
  ASSERT_TRUE(file->Close().ok());

  const auto inspected = InspectZip(archive, /*read_limit=*/1 << 20);
  EXPECT_TRUE(inspected.has_zip64_end);  // the central directory starts beyond 4 GiB
  ASSERT_EQ(inspected.entries.size(), 2u);
  EXPECT_EQ(inspected.entries[0].size, kLargestEntry);
  EXPECT_EQ(inspected.entries[0].extra_hex, "");
  const auto& after = inspected.entries[1];
  // 30 bytes of fixed local header and 9 of name add 0x27 to 0xFFFFFFFE, just past what 32 bits
  // can hold.
  EXPECT_EQ(after.header_offset, 0x100000025u);  // 30 + 9 + kLargestEntry
  // Little-endian: id 0x0001, length 8, then the 64-bit offset 0x0000000100000025.
  EXPECT_EQ(after.extra_hex,
            "01000800"
            "2500000001000000");  // Zip64 field, offset only
  EXPECT_TRUE(after.local_matches);
  EXPECT_EQ(after.content, "beyond 4 GiB");
  const auto read_back = testing::ReadWithLibzip(archive, /*read_limit=*/1 << 20);
  // With the read limit of 1 MiB only the small entry is handed back, though the archive holds
  // two.
  ASSERT_EQ(read_back.size(), 1u);
  EXPECT_EQ(read_back[0].second, "beyond 4 GiB");
}

TEST(ZipWriter, RefusesAnEntryOfFourGibibytesOrMore) {
  // Both methods read through the same guard; stored is the quicker to test.
  DiscardingFile file;
  ZipWriter writer(file, {ZipMethod::kStored, {}});
  // One byte more than the largest entry the previous test gets accepted.
  ZeroSource zeros(0xFFFFFFFFu);
  EXPECT_EQ(writer.AddEntry("huge.skp", zeros).message(), kLargeFileError);
  // The refusal is kept by the writer, so Finish() repeats it instead of completing an archive.
  EXPECT_EQ(writer.Finish().message(), kLargeFileError);
}

TEST(ZipWriter, ReportsReadAndWriteFailuresAndStaysFailed) {
  ScopedTempDir dir;
  // At 3 MiB the source spans several 1 MiB jobs, so the Deflate cases fail with more than one
  // piece involved.
  MakeTree(dir.path(), {{"source.bin", SampleBytes(3 << 20, 6)}});
  struct Case {
    const char* name;
    ZipMethod method;
    FileOperation fault;
    // A read error arrives word for word, while a write error carries the "i/o error: " prefix, so
    // the text shows which side failed.
    std::string expected;
  } cases[] = {
      {"read, stored", ZipMethod::kStored, FileOperation::kRead, testing::kInjectedErrorText},
      {"read, deflate", ZipMethod::kDeflate, FileOperation::kRead, testing::kInjectedErrorText},
      {"write, stored", ZipMethod::kStored, FileOperation::kWrite,
       std::string("i/o error: ") + testing::kInjectedErrorText},
      {"write, deflate", ZipMethod::kDeflate, FileOperation::kWrite,
       std::string("i/o error: ") + testing::kInjectedErrorText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem file_system;
    file_system.FailOn(c.fault, c.fault == FileOperation::kRead ? "source.bin" : "out.zip");
    auto file = CreateOrDie(file_system, dir / "out.zip");
    ZipWriter writer(*file, {c.method, {}});
    // Opened through the same faulty file system, so that the read fault reaches it. Opening must
    // still succeed; only reading is meant to fail.
    auto source = file_system.OpenForReading(dir / "source.bin");
    ASSERT_TRUE(source.ok());
    // A failure may surface while adding (the file's data passes through a
    // buffer) or at the latest when finishing.
    Status added = writer.AddEntry("source.bin", **source);
    Status finished = writer.Finish();
    // If AddEntry succeeded, Finish() has to be the call that reports the fault. Finish() must
    // give the same text in either case, and so must an entry added after it.
    EXPECT_EQ(added.ok() ? finished.message() : added.message(), c.expected);
    EXPECT_EQ(finished.message(), c.expected);
    EXPECT_EQ(writer.AddEntry("later.txt", "x").message(), c.expected);
  }
}

}  // namespace
}  // namespace tidewell
