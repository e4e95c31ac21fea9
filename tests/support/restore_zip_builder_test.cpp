// The test archive builder checked against an independent reader.
#include "support/restore_zip_builder.h"

#include <gtest/gtest.h>

#include "base/path_text.h"
#include "support/linux_programs.h"
#include "support/temp_tree.h"

namespace tidewell::testing {
namespace {

// Writes one archive with all four methods used here plus a folder entry, then lets Python read
// it, so an error shared by this project's own writer and reader cannot pass unnoticed.
TEST(RestoreZipBuilder, PythonZipfileReadsEveryMethodItKnows) {
  ScopedTempDir dir;
  const std::string big(100000, 'q');
  WriteZip(dir / "a.zip", {{"stored.txt", "plain"},
                           {"deflated.txt", big, kDeflate},
                           {"bzip2.txt", big, kBzip2},
                           {"lzma.txt", big + "x", kLzma},
                           {"folder/", ""}});
  // testzip reads each entry and returns the first name whose CRC-32 or header is bad, so None
  // means the archive is sound.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for i in z.infolist(): print(i.filename, i.compress_type, len(z.read(i)))\n";
  const LinuxProgramRun run = RunLinuxProgram({"python3", "-c", script, PathToUtf8(dir / "a.zip")});
  EXPECT_TRUE(run.succeeded) << run.output;
  // Each line is name, method number and plain length, in the order written: 100000 letters plus
  // "x" gives 100001 for the LZMA entry.
  EXPECT_EQ(run.output,
            "stored.txt 0 5\ndeflated.txt 8 100000\nbzip2.txt 12 100000\n"
            "lzma.txt 14 100001\nfolder/ 0 0\n");
}

}  // namespace
}  // namespace tidewell::testing
