/*
 * Tests the kind parsers, the full file check and the test for digest texts. The inputs are small
 * generated ELF and PE programs, altered in a field or two so that a refusal points to one rule,
 * and the system's own shell. The kind tests pass bytes directly, while the file tests write each
 * row to a temporary directory and run the whole check on it. Tests that depend on an ability of
 * the system are skipped where it is lacking.
 */
#include "update/program_file.h"

#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/faulty_file_system.h"
#include "support/program_files.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::ElfProgram;
using testing::kLinuxArm64;
using testing::kLinuxX8664;
using testing::kWindowsX8664;
using testing::PeProgram;

TEST(ProgramFile, TellsTheKindOfElfAndPePrograms) {
  // These kinds have no named constant here; between them they cover 32-bit and big-endian ELF and
  // 32-bit PE.
  const ProgramKind i386{ExecutableFormat::kElf, 3, 32, false};
  const ProgramKind ppc64{ExecutableFormat::kElf, 21, 64, true};
  const ProgramKind windows_x86{ExecutableFormat::kPe, 0x14c, 32, false};
  // Sets the offset stored at 0x3c to 4294967295, far beyond the header, which PeKind must refuse
  // before it reads there.
  std::string far_pe = PeProgram(kWindowsX8664);
  far_pe.replace(0x3c, 4, "\xff\xff\xff\xff");
  struct Case {
    const char* name;
    std::string header;
    std::optional<ProgramKind> kind;
  } cases[] = {
      {"ELF x86-64, position-independent", ElfProgram(kLinuxX8664), kLinuxX8664},
      {"ELF x86-64, fixed address", ElfProgram(kLinuxX8664, 2), kLinuxX8664},
      {"ELF arm64", ElfProgram(kLinuxArm64), kLinuxArm64},
      {"ELF i386", ElfProgram(i386), i386},
      {"ELF big-endian", ElfProgram(ppc64), ppc64},
      {"ELF object file", ElfProgram(kLinuxX8664, 1), std::nullopt},
      {"ELF cut short", ElfProgram(kLinuxX8664).substr(0, 19), std::nullopt},
      {"PE x86-64 executable", PeProgram(kWindowsX8664), kWindowsX8664},
      {"PE x86 executable", PeProgram(windows_x86), windows_x86},
      {"PE x86-64 DLL", PeProgram(kWindowsX8664, 0x2022), std::nullopt},
      {"PE not marked executable", PeProgram(kWindowsX8664, 0x0020), std::nullopt},
      {"PE header beyond the file", far_pe, std::nullopt},
      {"PE cut short", PeProgram(kWindowsX8664).substr(0, 0x90), std::nullopt},
      {"DOS program", std::string("MZ") + std::string(200, '\0'), std::nullopt},
      {"shell script", "#!/bin/sh\nexit 0\n", std::nullopt},
      {"HTML error page", "<html><body>404 Not Found</body></html>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgramKindOf(c.header), c.kind);
  }
}

// Compares with /bin/sh because the expected machine and width depend on the system the test runs
// on.
TEST(ProgramFile, ThisSystemsKindIsThatOfTheRunningProgram) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  const auto kind = ThisSystemsProgramKind();
  ASSERT_TRUE(kind.ok()) << kind.message();
  EXPECT_EQ(kind->format, ExecutableFormat::kElf);
  // The test program and a system program were built for the same machine.
  const std::string sh = testing::ReadFileBytes("/bin/sh").substr(0, kProgramHeaderSize);
  EXPECT_EQ(ProgramKindOf(sh), *kind);
  EXPECT_EQ(DownloadAddressMember(), "linux_url");
}

TEST(ProgramFile, AcceptsOnlyANonEmptyProgramOfTheKindAndDigest) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  testing::ScopedTempDir temp;
  const std::string program = ElfProgram(kLinuxX8664);
  testing::MakeTree(temp.path(), {{"program", program}});
  // An outside tool computes the digest, so the check is not compared with its own hashing;
  // sha256sum prints the 64 digits first, then the file name.
  const auto hashed = RealProcessRunner().Run({"sha256sum", (temp / "program").string()});
  ASSERT_TRUE(hashed.ok());
  const std::string digest = hashed->standard_output.substr(0, 64);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string other = digest;
  // Changes one digit only, and to another valid one, so the row tests the comparison and not the
  // form of the text.
  other[0] = other[0] == '0' ? '1' : '0';

  // The last row pairs an empty file with the digest of zero bytes: the digest matches, yet the
  // file must be refused.
  struct Case {
    const char* name;
    std::string content;
    ProgramKind expected;
    std::optional<std::string> sha256;
    bool ok;
  } cases[] = {
      {"the program", program, kLinuxX8664, std::nullopt, true},
      {"the program and its digest", program, kLinuxX8664, digest, true},
      {"digest in upper case", program, kLinuxX8664, upper, true},
      {"another digest", program, kLinuxX8664, other, false},
      {"another architecture", ElfProgram(kLinuxArm64), kLinuxX8664, std::nullopt, false},
      {"the Windows program", PeProgram(kWindowsX8664), kLinuxX8664, std::nullopt, false},
      {"the Windows program on Windows", PeProgram(kWindowsX8664), kWindowsX8664, std::nullopt,
       true},
      {"empty", "", kLinuxX8664, std::nullopt, false},
      {"empty, digest of nothing", "", kLinuxX8664,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MakeTree(temp.path(), {{"download", c.content}});
    const Status checked =
        CheckProgramFile(RealFileSystem(), temp / "download", c.expected, c.sha256);
    EXPECT_EQ(checked.ok(), c.ok) << (checked.ok() ? "" : checked.message());
  }

  // The same file was accepted above, so the failure here stems from the injected read error,
  // which must not count as acceptance.
  testing::FaultyFileSystem unreadable;
  unreadable.FailOn(testing::FileOperation::kRead, "program");
  EXPECT_FALSE(CheckProgramFile(unreadable, temp / "program", kLinuxX8664, std::nullopt).ok());
}

// Little-endian `value` of `width` bytes written at `offset` of a copy of `bytes`.
std::string Patched(std::string bytes, std::size_t offset, std::uint64_t value,
                    std::size_t width) {
  std::string field(width, '\0');
  // Writes the lowest byte first: 0x1234 in 2 bytes becomes 34 12. A value wider than the field
  // loses its upper bytes.
  for (std::size_t i = 0; i < width; ++i) field[i] = static_cast<char>(value >> (8 * i));
  // The replacement is as long as what it replaces, so all other offsets stay valid.
  return bytes.replace(offset, width, field);
}

// A download cut short passes the header check; every part the system loads
// must lie inside the file.
TEST(ProgramFile, AcceptsOnlyAWholeProgram) {
  const std::string elf = ElfProgram(kLinuxX8664), pe = PeProgram(kWindowsX8664);
  // Takes the 32-bit field positions and big-endian reads of CheckElfLayout through a full run.
  const ProgramKind big_endian32{ExecutableFormat::kElf, 20, 32, true};
  // PE: section table at 0x80 + 24 + 240; certificate directory at 0x98 + 112 + 4 * 8.
  constexpr std::size_t kPeSection = 0x80 + 24 + 240, kPeCertificates = 0x98 + 144;
  // The patches hit header fields: 64 + 32 is the file size in the first program header, which
  // follows the 64-byte ELF header, and a size one above the file's fits at no offset. 0x86 is the
  // PE section count at 0x80 + 6; 100 sections would need 392 + 100 * 40 = 4392 bytes. The
  // signature row starts exactly at the end, which is allowed, so its 16 bytes cause the refusal.
  struct Case {
    const char* name;
    std::string content;
    ProgramKind kind;
    bool ok;
  } cases[] = {
      {"small ELF", elf, kLinuxX8664, true},
      {"small 32-bit big-endian ELF", ElfProgram(big_endian32), big_endian32, true},
      {"ELF segment beyond the end", Patched(elf, 64 + 32, elf.size() + 1, 8), kLinuxX8664,
       false},
      {"ELF without segments", Patched(elf, 56, 0, 2), kLinuxX8664, false},
      {"ELF without loadable segments", Patched(elf, 64, 4, 4), kLinuxX8664, false},
      {"ELF segment table beyond the end", Patched(elf, 32, 1u << 20, 8), kLinuxX8664, false},
      {"ELF section table beyond the end", Patched(Patched(elf, 40, elf.size() - 8, 8), 58, 64, 2),
       kLinuxX8664, false},
      {"small PE", pe, kWindowsX8664, true},
      {"PE cut by one byte", pe.substr(0, pe.size() - 1), kWindowsX8664, false},
      {"PE cut after its headers", pe.substr(0, kPeSection + 40), kWindowsX8664, false},
      {"PE without sections", Patched(pe, 0x86, 0, 2), kWindowsX8664, false},
      {"PE section table beyond the end", Patched(pe, 0x86, 100, 2), kWindowsX8664, false},
      {"PE signature beyond the end",
       Patched(Patched(pe, kPeCertificates, pe.size(), 4), kPeCertificates + 4, 16, 4),
       kWindowsX8664, false},
  };
  testing::ScopedTempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MakeTree(temp.path(), {{"download", c.content}});
    // No digest is given, so acceptance rests on kind and layout alone.
    const Status checked = CheckProgramFile(RealFileSystem(), temp / "download", c.kind, std::nullopt);
    EXPECT_EQ(checked.ok(), c.ok) << (checked.ok() ? "" : checked.message());
  }
}

// What a server answering 200 with part of a real program sends.
TEST(ProgramFile, RefusesASystemProgramCutShort) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  const ProgramKind this_system = ThisSystemsProgramKind().value();
  const std::string sh = testing::ReadFileBytes("/bin/sh");
  // The kind check reads no more than the first 4096 bytes, so the second row passes it and must
  // fail on the layout. The last row relies on a checked part, such as the section table, reaching
  // the file's final byte.
  struct Case {
    const char* name;
    std::string content;
    bool ok;
  } cases[] = {
      {"whole", sh, true},
      {"its first 4096 bytes", sh.substr(0, 4096), false},
      {"all but its last byte", sh.substr(0, sh.size() - 1), false},
  };
  testing::ScopedTempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::MakeTree(temp.path(), {{"download", c.content}});
    EXPECT_EQ(CheckProgramFile(RealFileSystem(), temp / "download", this_system, std::nullopt).ok(),
              c.ok);
  }
}

TEST(ProgramFile, RecognisesDigestTexts) {
  EXPECT_TRUE(IsSha256Text(std::string(64, 'a')));
  EXPECT_TRUE(IsSha256Text(std::string(32, 'F') + std::string(32, '9')));
  EXPECT_FALSE(IsSha256Text(std::string(63, 'a')));
  EXPECT_FALSE(IsSha256Text(std::string(65, 'a')));
  // The length is right here, so only the digit test can refuse it.
  EXPECT_FALSE(IsSha256Text(std::string(63, 'a') + "g"));
  EXPECT_FALSE(IsSha256Text(""));
}

}  // namespace
}  // namespace tidewell
