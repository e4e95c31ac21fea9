/*
 * Tests the embedded front end from both ends: the table built into this program is compared with
 * the ui folder on disk, and the CMake script that writes such tables is run on small folders made
 * for the test. EmbedWithScript parses the C++ text the script generates instead of compiling it,
 * then unpacks each array with InflateGzip, so these tests rest on that function too. The
 * remaining tests feed FindUiFile, InflateGzip and MimeTypeForPath directly.
 */
#include "shell/ui_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "base/app_config.h"
#include "base/json.h"
#include "platform/process.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"

namespace tidewell {
namespace {

using testing::MakeTree;
using testing::ReadFileBytes;
using testing::ScopedTempDir;

std::string Inflated(const EmbeddedFile& file) {
  auto content = InflateGzip(file.gzip_data);
  EXPECT_TRUE(content.ok()) << file.path;
  return content.ok() ? *content : std::string();
}

// Runs the build's embedding script on `ui_dir` and reads the generated table
// back: path -> original bytes.
std::map<std::string, std::string> EmbedWithScript(const std::filesystem::path& ui_dir,
                                                   const std::filesystem::path& work,
                                                   const std::string& vendor_site_url) {
  const std::filesystem::path output = work / "table.cpp";
  auto run = RealProcessRunner().Run(
      {TIDEWELL_CMAKE_COMMAND, "-DUI_DIR=" + ui_dir.string(), "-DOUTPUT=" + output.string(),
       "-DVENDOR_SITE_URL=" + vendor_site_url, "-DWORK_DIR=" + (work / "scratch").string(), "-P",
       std::string(TIDEWELL_SOURCE_DIR) + "/cmake/EmbedFiles.cmake"});
  EXPECT_TRUE(run.ok() && run->exit_code == 0);
  const std::string table = ReadFileBytes(output);

  // First pass: each generated array is stored under its name, such as kFile0, with its 0x.. pairs
  // turned back into bytes.
  std::map<std::string, std::vector<unsigned char>> arrays;
  const std::regex array_pattern(R"(const unsigned char (kFile\d+)\[\] = \{([^}]*)\};)");
  for (std::sregex_iterator it(table.begin(), table.end(), array_pattern), end; it != end; ++it) {
    std::vector<unsigned char>& bytes = arrays[(*it)[1]];
    const std::string hex = (*it)[2];
    const std::regex byte_pattern("0x([0-9a-f]{2})");
    for (std::sregex_iterator b(hex.begin(), hex.end(), byte_pattern); b != end; ++b) {
      bytes.push_back(static_cast<unsigned char>(std::stoi((*b)[1], nullptr, 16)));
    }
  }
  std::map<std::string, std::string> files;
  const std::regex entry_pattern(R"re(\{"([^"]*)", (kFile\d+)\})re");
  for (std::sregex_iterator it(table.begin(), table.end(), entry_pattern), end; it != end; ++it) {
    // Second pass: the path table links names to arrays. A name with no array yields an empty one
    // here, which InflateGzip refuses, so a broken link is reported.
    auto content = InflateGzip(arrays[(*it)[2]]);
    EXPECT_TRUE(content.ok()) << (*it)[1];
    if (content.ok()) files[(*it)[1]] = *content;
  }
  return files;
}

TEST(UiFiles, TheProgramCarriesEveryFrontEndFileUnchanged) {
  const std::filesystem::path ui_dir = std::filesystem::path(TIDEWELL_SOURCE_DIR) / "ui";
  std::size_t on_disk = 0;
  // Without a ui folder the count stays 0 and the table must hold just the generated file.
  if (std::filesystem::is_directory(ui_dir)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(ui_dir)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = "/" + entry.path().lexically_relative(ui_dir).generic_string();
      // The script writes its own app-config.js and leaves Markdown notes out, so neither can be
      // compared with the disk.
      if (path == "/app-config.js" || entry.path().extension() == ".md") continue;
      ++on_disk;
      SCOPED_TRACE(path);
      const EmbeddedFile* file = FindUiFile(EmbeddedUiFiles(), path);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(Inflated(*file), ReadFileBytes(entry.path()));
    }
  }
  // The loop finds files missing from the table; the count finds extra ones that the disk does not
  // have.
  EXPECT_EQ(EmbeddedUiFiles().size(), on_disk + 1);  // plus the generated app-config.js

  const EmbeddedFile* config = FindUiFile(EmbeddedUiFiles(), "/app-config.js");
  ASSERT_NE(config, nullptr);
  EXPECT_NE(Inflated(*config).find("export const vendorSiteUrl = " +
                                   CompactJsonText(std::string(app_config::kVendorSiteUrl)) + ";"),
            std::string::npos);
}

TEST(UiFiles, EmbeddingScriptKeepsBytesAndWritesTheSettingsAsJsonStrings) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  ScopedTempDir dir;
  std::string binary;
  // Every byte value once, including 0, line ends and quotes, so that handling the file as text
  // would show.
  for (int byte = 0; byte < 256; ++byte) binary += static_cast<char>(byte);
  MakeTree(dir / "ui", {{"index.html", "<!DOCTYPE html>\n<p>澈岭</p>\n"},
                        {"README.md", "notes, not served"},
                        {"assets/deep/logo.svg", "<svg/>"},
                        {"empty.txt", ""},
                        {"blob.bin", binary},
                        {"app-config.js", "export const vendorSiteUrl = 'stale';\n"}});

  // The quotes and the backslash in the address must come out escaped, and the host without user
  // or port but with its capital letter.
  const auto files =
      EmbedWithScript(dir / "ui", dir.path(), "https://user@Vendor.example:8443/a?q=\"x\"\\y");
  // Six files go in and README.md is dropped; app-config.js is among the five, but with generated
  // content.
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files.at("/index.html"), "<!DOCTYPE html>\n<p>澈岭</p>\n");
  EXPECT_EQ(files.at("/assets/deep/logo.svg"), "<svg/>");
  EXPECT_EQ(files.at("/empty.txt"), "");
  EXPECT_EQ(files.count("/README.md"), 0u);
  EXPECT_EQ(files.at("/blob.bin"), binary);
  const std::string& config = files.at("/app-config.js");
  EXPECT_NE(config.find("export const vendorSiteUrl = "
                        "\"https://user@Vendor.example:8443/a?q=\\\"x\\\"\\\\y\";\n"),
            std::string::npos)
      << config;
  EXPECT_NE(config.find("export const vendorSiteHost = \"Vendor.example\";\n"), std::string::npos)
      << config;
  EXPECT_EQ(config.find("stale"), std::string::npos);
}

TEST(UiFiles, HostOfTheVendorSiteDropsUserInformationAndPort) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxPrograms);
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://tidewell.example/", "tidewell.example"},
      {"http://tidewell.example", "tidewell.example"},
      {"https://[::1]:8080/x", "[::1]"},
      {"https://a:b@host.example:1/#f", "host.example"},
  };
  ScopedTempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // This folder is never created, so the table holds only the generated settings; every row
    // reuses the work folder and the same table.cpp.
    const auto files = EmbedWithScript(dir / "no-ui", dir.path(), c.url);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files.at("/app-config.js").find("vendorSiteHost = \"" + std::string(c.host) + "\";"),
              std::string::npos);
  }
}

TEST(UiFiles, FindsOnlyStoredPathsAndTheEntryPage) {
  static const unsigned char kNone[] = {0};
  const EmbeddedFile files[] = {{"/index.html", kNone}, {"/assets/logo.svg", kNone}};
  // Paths are compared as they stand: no ".." is resolved, no slash added and no case folded.
  struct Case {
    const char* request;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/logo.svg", "/assets/logo.svg"},
      {"assets/logo.svg", nullptr},
      {"/assets/../index.html", nullptr},
      {"/ASSETS/logo.svg", nullptr},
      {"/assets/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const EmbeddedFile* file = FindUiFile(files, c.request);
    if (c.found == nullptr) {
      EXPECT_EQ(file, nullptr);
    } else {
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->path, c.found);
    }
  }
}

TEST(UiFiles, RefusesDamagedCompressedData) {
  // The generated file is used because it is in the table even when there is no ui folder.
  const EmbeddedFile* config = FindUiFile(EmbeddedUiFiles(), "/app-config.js");
  ASSERT_NE(config, nullptr);
  const std::vector<unsigned char> good(config->gzip_data.begin(), config->gzip_data.end());

  std::vector<unsigned char> flipped = good;
  flipped[flipped.size() / 2] ^= 0x5a;
  // Six of the trailer's eight bytes are cut: the compressed data is whole, but zlib never reports
  // the end.
  std::vector<unsigned char> truncated(good.begin(), good.end() - 6);
  std::vector<unsigned char> trailing = good;
  // Here the member ends properly and one byte is left unread, which is refused by the avail_in
  // test.
  trailing.push_back(0);
  std::vector<unsigned char> bad_check_sum = good;
  // Only the stored sum is altered, so the content still unpacks and the comparison at the end is
  // what fails.
  bad_check_sum[bad_check_sum.size() - 8] ^= 1;  // CRC-32 in the trailer

  EXPECT_TRUE(InflateGzip(good).ok());
  for (const auto* data : {&flipped, &truncated, &trailing, &bad_check_sum}) {
    const auto result = InflateGzip(*data);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), "内嵌文件已损坏");
  }
}

TEST(UiFiles, ServesTypesByExtension) {
  // ".SVG" is matched in lower case; the dot in "/a.b/README" lies in a folder name, so that path
  // gets the fallback type.
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/main.js", "text/javascript"},
      {"/styles.css", "text/css"},
      {"/assets/QR_wechat.SVG", "image/svg+xml"},
      {"/icon.png", "image/png"},
      {"/data.json", "application/json"},
      {"/a.b/README", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MimeTypeForPath(c.path), c.type);
  }
}

}  // namespace
}  // namespace tidewell
