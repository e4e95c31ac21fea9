// A real HTTPS server on 127.0.0.1 for tests of the curl transfers.
//
// It serves the files below its own temporary folder (a missing file is a
// 404 with an HTML page) from a free port, with a certificate made for the
// test. While the object lives, CURL_CA_BUNDLE points at that certificate, so
// curl started by the test, or by programs the test starts, trusts it with
// its certificate checks left on. The server runs as a child process
// (Python's http.server, tests/support/loopback_https_server.py) and is
// stopped when the object goes; under Wine the Linux side runs it, and
// openssl and curl, through tests/wine/unix_helper.py.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace tidewell::testing {

class LoopbackHttpsServer {
 public:
  // Every answer waits `delay_seconds` first, to play a slow server.
  explicit LoopbackHttpsServer(double delay_seconds = 0);
  ~LoopbackHttpsServer();
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // "https://127.0.0.1:<port>", no trailing "/".
  const std::string& base_url() const { return base_url_; }
  // The same server addressed over plain http (which it does not speak).
  std::string http_base_url() const;

  // Serves `content` at "/<path>" (written below the served folder).
  void Serve(const std::string& path, const std::string& content);

 private:
  ScopedTempDir dir_;
  pid_t pid_ = -1;
  std::string base_url_;
  std::optional<ScopedEnvironmentVariable> ca_bundle_;
};

}  // namespace tidewell::testing
