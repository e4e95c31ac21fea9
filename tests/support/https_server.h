// A local HTTPS server for tests of curl transfers: serves the files of one
// folder on 127.0.0.1 (a free port) with a certificate made for the test.
// curl trusts it through the CURL_CA_BUNDLE environment variable; nothing
// weakens curl's certificate check. The server stops with the object, or
// when the test process ends however it ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "support/temp_tree.h"

namespace tidewell::testing {

class HttpsServer {
 public:
  // Throws std::runtime_error when the server does not come up.
  explicit HttpsServer(const std::filesystem::path& document_root);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // "https://127.0.0.1:<port>", without a trailing "/".
  const std::string& base_url() const { return base_url_; }
  // The PEM certificate to trust.
  std::filesystem::path certificate() const { return certificate_folder_ / "cert.pem"; }

 private:
  void Stop();

  ScopedTempDir certificate_folder_;
  pid_t pid_ = -1;
  int input_ = -1;  // the server's standard input; closing it stops the server
  std::string base_url_;
};

}  // namespace tidewell::testing
