/*
 * Derives the plain http address from the https one and writes served files into the folder below
 * `dir_`.
 */
#include "support/loopback_https_server.h"

namespace tidewell::testing {

std::string LoopbackHttpsServer::http_base_url() const {
  return "http" + base_url_.substr(std::string("https").size());
}

void LoopbackHttpsServer::Serve(const std::string& path, const std::string& content) {
  MakeTree(dir_ / "served", {{path, content}});
}

}  // namespace tidewell::testing
