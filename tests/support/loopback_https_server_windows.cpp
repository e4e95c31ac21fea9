// Under Wine the server, openssl and curl are the Linux ones, run through
// tests/wine/unix_helper.py; the served files and the certificate live in the
// test's own temporary folder, which both sides see.
#include <stdexcept>

#include "support/loopback_https_server.h"
#include "wine/unix_helper_client.h"

namespace tidewell::testing {
namespace {

// Runs a Linux program to its end; fails with why, when it could not be run
// or ended with another exit code than 0.
Status RunOnLinux(const std::vector<std::string>& argv) {
  const auto answer = AskUnixHelper({{"argv", argv}});
  if (!answer.ok()) return answer.error();
  if (answer->value("exit_code", -1) != 0) {
    return Error{"the Unix helper answered " + answer->dump()};
  }
  return Status::Ok();
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(double delay_seconds) {
  const std::filesystem::path certificate = dir_ / "certificate.pem";
  const std::filesystem::path key = dir_ / "key.pem";
  std::filesystem::create_directories(dir_ / "served");
  const Status certified = RunOnLinux(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-noenc", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
       "-keyout", key.string(), "-out", certificate.string()});
  if (!certified.ok()) {
    throw std::runtime_error("openssl could not make a certificate: " + certified.message());
  }
  const auto started = AskUnixHelper(
      {{"argv",
        {"python3", std::string(TIDEWELL_SOURCE_DIR) + "/tests/support/loopback_https_server.py",
         (dir_ / "served").string(), certificate.string(), key.string(),
         std::to_string(delay_seconds)}},
       {"first_line", true}});
  if (!started.ok() || !started->contains("pid") || (*started)["line"].get<std::string>().empty()) {
    throw std::runtime_error("the loopback server did not start");
  }
  pid_ = (*started)["pid"].get<pid_t>();
  base_url_ = "https://127.0.0.1:" + (*started)["line"].get<std::string>();
  ca_bundle_.emplace("CURL_CA_BUNDLE", certificate.string());
}

LoopbackHttpsServer::~LoopbackHttpsServer() { (void)AskUnixHelper({{"kill", pid_}}); }

}  // namespace tidewell::testing
