#include "update/update_check.h"

#include <gtest/gtest.h>

#include "support/loopback_https_server.h"
#include "support/system_abilities.h"
#include "support/temp_tree.h"
#include "support/update_fake_runner.h"

namespace tidewell {
namespace {

using testing::FakeProcessRunner;
using testing::LoopbackHttpsServer;
using testing::ScopedEnvironmentVariable;
using testing::ScopedTempDir;

constexpr char kDescriptionPath[] = "downloads/Quorvel_SketchUp_Tidewell_latest.json";

// Points the private temporary folder where the test can look into it.
struct PrivateTemp {
  ScopedTempDir dir;
  ScopedEnvironmentVariable runtime{"XDG_RUNTIME_DIR", dir.path().string()};  // Linux
  ScopedEnvironmentVariable tmp{"TMP", dir.path().string()};                  // Windows
  std::filesystem::path file() const { return dir / "qvl_online_version_temp.json"; }
};

Json Check(ProcessRunner& runner, const std::string& base_url) {
  return CheckForUpdate(runner, RealFileSystem(), base_url, "0.5.7");
}

// The answer without the download it names, which depends on the system
// (tested on its own below).
Json WithoutDownload(Json answer) {
  answer.erase("download");
  return answer;
}

const Json kError = {{"status", "error"}};
const Json kNoUpdate = {{"status", "no_update"}};

TEST(UpdateCheck, AnswersEachShapeFromTheServer) {
  PrivateTemp temp;
  LoopbackHttpsServer server;
  const std::string newer =
      R"({"version":"0.5.10","update_time":"2025-03-01 10:00","release_notes":"修复<br>改进",)"
      R"("win_url":"https://v.example/new.exe","extra":[1,{"b":2}]})";
  struct Case {
    const char* name;
    std::string body;
    Json answer;
    bool read = true;  // else the temporary file stays
  } cases[] = {
      {"newer", newer, {{"status", "has_update"}, {"data", ParseJson(newer).value()}}},
      {"same", R"({"version":"0.5.7"})", kNoUpdate},
      {"older", R"({"version":"0.5.6","win_url":"https://v.example/old.exe"})", kNoUpdate},
      {"no version", R"({"win_url":"https://v.example/x.exe"})", kNoUpdate},
      {"numeric version", R"({"version":1})", kNoUpdate},
      {"not an object", R"(["9.9.9"])", kNoUpdate},
      {"not JSON", "<html>maintenance</html>", kError},
      {"byte-order mark", "\xEF\xBB\xBF{\"version\":\"9\"}", kError},
      {"not UTF-8", "{\"version\":\"9\",\"x\":\"\xFF\"}", kError, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.Serve(kDescriptionPath, c.body);
    EXPECT_EQ(WithoutDownload(Check(RealProcessRunner(), server.base_url())), c.answer);
    // Once the text is read, its temporary file is gone.
    EXPECT_EQ(std::filesystem::exists(temp.file()), !c.read);
  }

  // An HTTP error status is not a curl failure: its page is read and fails
  // to parse like any other text.
  EXPECT_EQ(Check(RealProcessRunner(), server.base_url() + "/missing"), kError);
}

// The description travels unchanged; beside it the answer names what this
// system can install, or nothing, so a Windows program is never offered here.
TEST(UpdateCheck, NamesTheDownloadForThisSystemBesideTheDescription) {
  TIDEWELL_SKIP_WITHOUT(testing::Ability::kLinuxDownload);
  PrivateTemp temp;
  LoopbackHttpsServer server;
  const std::string digest(64, 'a');
  struct Case {
    const char* name;
    Json description;
    Json download;  // null: none offered
  } cases[] = {
      {"Windows only", {{"win_url", "https://v.example/new.exe"}}, nullptr},
      {"Linux too",
       {{"win_url", "https://v.example/new.exe"}, {"linux_url", "https://v.example/new"}},
       {{"url", "https://v.example/new"}}},
      {"with digest",
       {{"linux_url", "https://v.example/new"}, {"sha256", digest}},
       {{"url", "https://v.example/new"}, {"sha256", digest}}},
      {"digest malformed", {{"linux_url", "https://v.example/new"}, {"sha256", "abc"}}, nullptr},
      {"digest not text", {{"linux_url", "https://v.example/new"}, {"sha256", 1}}, nullptr},
      {"address not text", {{"linux_url", true}}, nullptr},
      {"address empty", {{"linux_url", ""}}, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.description["version"] = "0.6.0";
    server.Serve(kDescriptionPath, c.description.dump());
    Json expected = {{"status", "has_update"}, {"data", c.description}};
    if (!c.download.is_null()) expected["download"] = c.download;
    EXPECT_EQ(Check(RealProcessRunner(), server.base_url()), expected);
  }
}

TEST(UpdateCheck, GivesUpOnAServerSlowerThanThreeSeconds) {
  PrivateTemp temp;
  LoopbackHttpsServer server(/*delay_seconds=*/5);
  server.Serve(kDescriptionPath, R"({"version":"9.0.0"})");
  EXPECT_EQ(Check(RealProcessRunner(), server.base_url()), kError);
}

TEST(UpdateCheck, AnswersErrorWhenCurlFailsOrCannotStart) {
  PrivateTemp temp;
  FakeProcessRunner runner;
  runner.OnRun([](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return Error{"No such file or directory (os error 2)"};
  });
  EXPECT_EQ(Check(runner, "https://v.example"), kError);

  // A failed transfer leaves whatever is at the temporary file alone.
  testing::MakeTree(temp.dir.path(), {{"qvl_online_version_temp.json", R"({"version":"9"})"}});
  runner.OnRun([](const std::vector<std::string>&) -> Result<ProcessOutput> {
    return ProcessOutput{28, ""};
  });
  EXPECT_EQ(Check(runner, "https://v.example"), kError);
  EXPECT_EQ(testing::ReadFileBytes(temp.file()), R"({"version":"9"})");
  ASSERT_EQ(runner.runs().size(), 2u);
  EXPECT_EQ(runner.runs().back(),
            (std::vector<std::string>{
                "curl", "-sL", "-m", "3", "-o", temp.file().string(),
                "https://v.example/downloads/Quorvel_SketchUp_Tidewell_latest.json"}));
}

}  // namespace
}  // namespace tidewell
