/*
 * Exercises ZipArchive and its entry readers against real ZIP files that each test writes into a
 * temporary directory of its own. Most tests describe the entries as specs, have WriteZip put them
 * on disk, open the result with OpenOrDie and drain an entry with ReadAll, then compare content,
 * message or error kind. A spec can override the packed bytes, CRC, size and flags, which is how
 * damaged, encrypted and misflagged entries are made. Failures of the archive file itself come
 * from FaultyFileSystem, which has to be told what to fail before the operation in question runs.
 */
#include "restore/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/path_text.h"
#include "platform/system_error.h"
#include "support/faulty_file_system.h"
#include "support/restore_zip_builder.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using namespace std::string_literals;
using testing::FaultyFileSystem;
using testing::FileOperation;
using testing::ScopedTempDir;
using testing::WriteZip;
using testing::ZipEntrySpec;

// Both the decoding test and the damage test loop over this list, so a method added here is
// checked for good and for broken data alike.
constexpr std::uint16_t kAllMethods[] = {testing::kStored, testing::kDeflate,   testing::kBzip2,
                                         testing::kLzma,   testing::kZstandard, testing::kXz};

// Text that compresses but is not one repeated byte, larger than every buffer.
std::string SampleText(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i * 7919) + "\n";
  text.resize(size);
  return text;
}

// Throws instead of using ASSERT_TRUE, which needs a function returning void; GoogleTest reports
// the exception as a failure of the running test.
std::unique_ptr<ZipArchive> OpenOrDie(const std::filesystem::path& path,
                                      FileSystem& file_system = RealFileSystem()) {
  auto archive = ZipArchive::Open(file_system, path);
  if (!archive.ok()) throw std::runtime_error(archive.message());
  return std::move(*archive);
}

// The whole entry read in small steps, or the first error.
Result<std::string> ReadAll(ZipArchive& archive, std::uint64_t index) {
  auto reader = archive.OpenEntry(index);
  if (!reader.ok()) return reader.error();
  std::string content;
  // Far smaller than the large samples, so an entry of 300000 bytes takes at least 300 calls and
  // the reader has to keep its place between them.
  char buffer[1000];
  for (;;) {
    auto count = (*reader)->Read(buffer, sizeof buffer);
    if (!count.ok()) return count.error();
    // Content counts as read only once Read has answered 0, because the CRC-32 and size are
    // settled by then. Stopping as soon as the expected bytes had arrived could miss a CRC error.
    if (*count == 0) return content;
    content.append(buffer, *count);
  }
}

TEST(ZipReader, DecodesEveryMethodWithItsChecks) {
  ScopedTempDir dir;
  const std::string contents[] = {"", "hello", SampleText(300000)};
  for (const std::uint16_t method : kAllMethods) {
    for (const std::string& content : contents) {
      SCOPED_TRACE("method " + std::to_string(method) + ", size " + std::to_string(content.size()));
      WriteZip(dir / "a.zip", {{"e.bin", content, method}});
      auto archive = OpenOrDie(dir / "a.zip");
      auto read = ReadAll(*archive, 0);
      ASSERT_TRUE(read.ok()) << read.message();
      EXPECT_EQ(*read, content);
    }
  }
  // LZMA data may lack an end marker, in which case the decoder has to know from the declared size
  // where to stop. The packed bytes are therefore supplied ready-made here.
  for (const std::string& content : contents) {
    SCOPED_TRACE("LZMA without end marker, size " + std::to_string(content.size()));
    WriteZip(dir / "a.zip",
             {{"e.bin", content, testing::kLzma, testing::LzmaWithoutEndMarker(content)}});
    auto archive = OpenOrDie(dir / "a.zip");
    auto read = ReadAll(*archive, 0);
    ASSERT_TRUE(read.ok()) << read.message();
    EXPECT_EQ(*read, content);
  }
}

TEST(ZipReader, DamagedEntryDataFailsWithTheEntryName) {
  ScopedTempDir dir;
  const std::string content = SampleText(200000);
  struct Damage {
    // Shown in the trace, so a failure tells which damage was being tried with which method.
    std::string name;
    std::function<void(ZipEntrySpec&)> apply;
    std::string expected;  // part of the message
  };
  // Each change leaves the archive's directory readable, so OpenOrDie still succeeds and the error
  // has to come from OpenEntry or Read. The true content is 200000 bytes, which puts the declared
  // sizes 1000 and 300000 on either side of it.
  const Damage damages[] = {
      {"wrong CRC", [](ZipEntrySpec& e) { e.crc = 0x12345678; }, "CRC error"},
      {"declared size too small", [](ZipEntrySpec& e) { e.size = 1000; }, ""},
      {"declared size too large", [](ZipEntrySpec& e) { e.size = 300000; }, ""},
      {"data cut in half",
       [&](ZipEntrySpec& e) {
         // Packs with the entry's own method, so one row serves the whole method list.
         std::string packed = testing::CompressForZip(e.method, content);
         e.compressed = packed.substr(0, packed.size() / 2);
       },
       ""},
      {"garbage instead of data", [](ZipEntrySpec& e) { e.compressed = std::string(5000, '\x5a'); },
       ""},
  };
  for (const std::uint16_t method : kAllMethods) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE("method " + std::to_string(method) + ": " + damage.name);
      // Built anew for each pair, otherwise one damage would carry over into the next case.
      ZipEntrySpec entry{"e.bin", content, method};
      damage.apply(entry);
      WriteZip(dir / "a.zip", {entry});
      auto archive = OpenOrDie(dir / "a.zip");
      auto read = ReadAll(*archive, 0);
      ASSERT_FALSE(read.ok());
      // The archive file itself reads without trouble, so the kind must be kDamaged and not kIo.
      EXPECT_EQ(read.kind(), ErrorKind::kDamaged) << read.message();
      EXPECT_NE(read.message().find(damage.expected), std::string::npos) << read.message();
    }
  }
}

TEST(ZipReader, EntryExpandingBeyondItsDeclaredSizeStopsEarly) {
  ScopedTempDir dir;
  // Five million zero bytes pack into very little data, while the entry declares a size of 10.
  WriteZip(dir / "a.zip", {{"bomb", std::string(5'000'000, '\0'), testing::kDeflate, std::nullopt,
                            std::nullopt, 10}});
  auto archive = OpenOrDie(dir / "a.zip");
  auto reader = archive->OpenEntry(0);
  ASSERT_TRUE(reader.ok());
  std::vector<char> buffer(64 * 1024);
  std::size_t total = 0;
  // Declared outside the loop because the result that ends it is examined afterwards.
  Result<std::size_t> count = std::size_t{0};
  while ((count = (*reader)->Read(buffer.data(), buffer.size())).ok() && *count > 0)
    total += *count;
  EXPECT_EQ(count.message(), "Zip archive inconsistent");
  // At most one buffer's worth, 65536 bytes of the 5000000, may come out before the mismatch with
  // the declared size is reported.
  EXPECT_LE(total, buffer.size());
}

TEST(ZipReader, RefusesEntriesItCannotDecode) {
  ScopedTempDir dir;
  // The final 1 sets bit 0 of the ZIP flags, which marks an entry as encrypted. The other two
  // entries use method numbers the reader has no decoder for.
  WriteZip(dir / "a.zip", {{"locked.txt", "x", testing::kStored, std::string(20, 'x'), std::nullopt,
                            std::nullopt, 1},
                           {"ppmd.txt", "x", 98, "x"},
                           {"deflate64.txt", "x", 9, "x"}});
  auto archive = OpenOrDie(dir / "a.zip");
  // Opening the archive succeeds even with such entries in it; the refusal comes from OpenEntry,
  // before anything is read.
  EXPECT_EQ(archive->OpenEntry(0).message(), "Encryption method not supported");
  EXPECT_EQ(archive->OpenEntry(1).message(), "Compression method not supported (98)");
  EXPECT_EQ(archive->OpenEntry(2).message(), "Compression method not supported (9)");
}

TEST(ZipReader, FindsEntriesByExactNameAndHandsOutStoredBytes) {
  ScopedTempDir dir;
  // The s suffix keeps the NUL inside the fifth name; a plain literal would end at it and be
  // stored as "a".
  WriteZip(dir / "a.zip", {{"dir/manifest.json", "{}"},
                           {"Manifest.json", "{}"},
                           {"manifest.json", "{}"},
                           {"bad\xff\x80.rb", ""},
                           {"a\0b c.rb"s, ""},
                           {"a b.rb", ""}});
  auto archive = OpenOrDie(dir / "a.zip");
  EXPECT_EQ(archive->EntryCount(), 6u);
  // Index 2, although "dir/manifest.json" and "Manifest.json" come earlier: neither a matching
  // last path component nor a match that ignores case is enough.
  EXPECT_EQ(archive->FindEntry("manifest.json"), 2u);
  EXPECT_EQ(archive->FindEntry("metadata.json"), std::nullopt);
  EXPECT_EQ(archive->StoredName(3), "bad\xff\x80.rb");
  // libzip shows the NUL as a space; the true bytes come back all the same.
  EXPECT_EQ(archive->StoredName(4), "a\0b c.rb"s);
  // This is the name with its NUL shown as a space. No entry is stored under those bytes, so it
  // must not be found, whereas the real space in entry 5 must match.
  EXPECT_EQ(archive->FindEntry("a b c.rb"), std::nullopt);
  EXPECT_EQ(archive->FindEntry("a b.rb"), 5u);
  EXPECT_EQ(archive->StoredName(5), "a b.rb");
}

// What Chinese Windows' compressed folders write is GBK without the UTF-8
// flag; some writers set the flag on such names too. Neither may make names
// collapse into U+FFFD, nor the whole archive unreadable.
TEST(ZipReader, NamesAreUtf8OrElseGbkWhateverTheFlagSays) {
  // Bit 11 of the ZIP flags declares the name to be UTF-8.
  constexpr std::uint16_t kUtf8Flag = 1 << 11;
  ScopedTempDir dir;
  // None of the three GBK names can pass as UTF-8: after \xD6 a continuation byte must follow and
  // \xD0 is none, while \xB2 and \x95 cannot start a character. In \x95\x5C the second byte equals
  // a backslash, so treating backslashes as separators before decoding would split the character.
  WriteZip(dir / "a.zip", {{"Plugins/插件.rb", "utf-8", testing::kStored, {}, {}, {}, kUtf8Flag},
                           {"Plugins/\xD6\xD0\xCE\xC4.rb", "gbk"},
                           {"Plugins/\xB2\xE5\xBC\xFE.rb", "gbk, flagged", testing::kDeflate, {},
                            {}, {}, kUtf8Flag},
                           {"Plugins/\x95\x5C.rb", "a GBK trail byte that is a backslash"},
                           {"plain.rb", "ascii"}});
  auto archive = OpenOrDie(dir / "a.zip");
  const std::string names[] = {"Plugins/插件.rb", "Plugins/中文.rb", "Plugins/插件.rb",
                               "Plugins/昞.rb", "plain.rb"};
  const std::string contents[] = {"utf-8", "gbk", "gbk, flagged",
                                  "a GBK trail byte that is a backslash", "ascii"};
  ASSERT_EQ(archive->EntryCount(), 5u);
  for (std::uint64_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(archive->EntryName(i), names[i]);
    EXPECT_EQ(ReadAll(*archive, i).value(), contents[i]);
  }
  // EntryName decodes, StoredName does not: the same entry still yields its GBK bytes here.
  EXPECT_EQ(archive->StoredName(2), "Plugins/\xB2\xE5\xBC\xFE.rb");
}

// A handle opened again shows the entries of the first, a misflagged name's
// fix included, and both read at the same time on two threads.
TEST(ZipReader, HandleOpenedAgainReadsAlongsideTheFirst) {
  constexpr std::uint16_t kUtf8Flag = 1 << 11;
  ScopedTempDir dir;
  std::vector<ZipEntrySpec> entries = {
      {"Plugins/\xB2\xE5\xBC\xFE.rb", "gbk, flagged", testing::kDeflate, {}, {}, {}, kUtf8Flag}};
  // Sizes run from 3000 to 32003 bytes, about 5 MB in all, alternating between stored and
  // deflated, which gives the two threads plenty to read side by side.
  for (int i = 0; i < 300; ++i) {
    entries.push_back({"Plugins/" + std::to_string(i) + ".rb", SampleText(3000 + 97 * i),
                       i % 2 == 0 ? testing::kStored : testing::kDeflate});
  }
  WriteZip(dir / "a.zip", entries);
  auto archive = OpenOrDie(dir / "a.zip");
  auto again = archive->OpenAgain();
  ASSERT_TRUE(again.ok()) << again.message();

  const auto read_every_entry = [](ZipArchive& handle) {
    std::string everything;
    for (std::uint64_t i = 0; i < handle.EntryCount(); ++i) {
      auto content = ReadAll(handle, i);
      // A failed read goes into the text as its message, so an error on one handle shows up as a
      // difference and needs no assertion on the second thread.
      everything += handle.EntryName(i) + "=" + (content.ok() ? *content : content.message());
    }
    return everything;
  };
  std::string first;
  std::thread reader([&] { first = read_every_entry(*archive); });
  const std::string second = read_every_entry(**again);
  // The thread writes `first`, so it may be looked at only after the join. An ASSERT between
  // starting and joining would return with the thread still joinable, which ends the whole
  // program.
  reader.join();
  EXPECT_EQ((*again)->EntryName(0), "Plugins/插件.rb");
  EXPECT_EQ(second.size(), first.size());
  EXPECT_TRUE(second == first);  // not printed: megabytes of sample text
  // A fresh handle read on its own gives the reference, in case reading in parallel had spoiled
  // both texts in the same way.
  EXPECT_EQ(read_every_entry(*OpenOrDie(dir / "a.zip")), first);
}

TEST(ZipReader, OpeningFailuresUseTheCallersPrefixes) {
  ScopedTempDir dir;
  testing::MakeTree(dir.path(),
                    {{"text.qvl", "just some text"}, {"empty.qvl", ""}, {"folder/", ""}});
  WriteZip(dir / "a.zip", {{"x", "y"}});
  FaultyFileSystem faulty;
  faulty.FailOn(FileOperation::kOpenForReading, "locked.zip");
  // The copy is a valid archive, so only the injected fault can keep it from opening.
  std::filesystem::copy_file(dir / "a.zip", dir / "locked.zip");
  struct Case {
    std::string file;
    std::string message;
  };
  std::vector<Case> cases = {
      {"missing.qvl",
       "OPEN: " + SystemErrorText(std::make_error_code(std::errc::no_such_file_or_directory))},
      {"folder", "OPEN: " + SystemErrorText(std::make_error_code(std::errc::is_a_directory))},
      {PathToUtf8(testing::DevicePath()), std::string("OPEN: ") + kNotRegularFileText},
      {"locked.zip", "OPEN: Input/output error (os error 5)"},
      {"text.qvl", "ZIP: Not a zip archive"},
      {"empty.qvl", "ZIP: Not a zip archive"},
  };
  if (testing::MakeFifo(dir / "fifo.qvl")) {  // without a writer: no wait
    cases.push_back({"fifo.qvl", std::string("OPEN: ") + kNotRegularFileText});
  }
  // The prefix is chosen by the error kind, so comparing one string checks kind and text together.
  // Had "text.qvl" failed with another kind than kDamaged, the result would start with "OPEN: "
  // and not match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Joining drops `dir` when the right-hand path is absolute, so files outside the temporary
    // directory can share this table.
    auto opened = ZipArchive::Open(faulty, dir / PathFromUtf8(c.file));
    ASSERT_FALSE(opened.ok());
    // Callers word a damaged archive apart from a file that does not open.
    EXPECT_EQ((opened.kind() == ErrorKind::kDamaged ? "ZIP: " : "OPEN: ") + opened.message(),
              c.message);
  }
}

TEST(ZipReader, ReadErrorsOfTheArchiveFileCarryTheSystemText) {
  ScopedTempDir dir;
  WriteZip(dir / "a.zip", {{"big.bin", SampleText(500000)}});
  FaultyFileSystem faulty;
  auto archive = OpenOrDie(dir / "a.zip", faulty);
  // Set only after opening, so the directory has been read and the fault strikes while entry data
  // is being fetched.
  faulty.FailOn(FileOperation::kRead, "a.zip");
  auto read = ReadAll(*archive, 0);
  EXPECT_EQ(read.message(), "Input/output error (os error 5)");
  EXPECT_EQ(read.kind(), ErrorKind::kIo);
}

TEST(ZipReader, EntryTextMustBeUtf8AndOfSaneSize) {
  ScopedTempDir dir;
  // In the second entry \xe9 would start a three-byte UTF-8 character, but a quote follows it. The
  // third is 67108865 bytes long, one more than the limit.
  WriteZip(dir / "a.zip", {{"ok.json", "{\"名\":1}"},
                           {"latin1.json", "{\"caf\xe9\":1}"},
                           {"huge.json", std::string(kMaxEntryTextSize + 1, ' ')}});
  auto archive = OpenOrDie(dir / "a.zip");
  EXPECT_EQ(*archive->ReadEntryText(0), "{\"名\":1}");
  EXPECT_EQ(archive->ReadEntryText(1).message(), "latin1.json: 内容不是有效的 UTF-8 文本");
  EXPECT_EQ(archive->ReadEntryText(2).message(), "huge.json: 条目过大 (超过 64 MiB)");
}

}  // namespace
}  // namespace tidewell
