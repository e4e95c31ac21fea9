/*
 * Runs a Python HTTPS server as a child of the test process. The constructor first makes the
 * served folder and the certificate, whose paths the server takes as arguments, then spawns it
 * with its output on a pipe, waits for the port and points CURL_CA_BUNDLE at the certificate. The
 * destructor ends the child with SIGTERM and reaps it.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/process.h"
#include "support/loopback_https_server.h"

extern char** environ;

namespace tidewell::testing {
namespace {

const std::string kServerScript =
    std::string(TIDEWELL_SOURCE_DIR) + "/tests/support/loopback_https_server.py";

void MakeCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key) {
  // The address is given as an IP subjectAltName because clients match the host of the URL against
  // that entry. -noenc leaves the key without a passphrase, so nothing has to be typed when it is
  // loaded.
  const auto made = RealProcessRunner().Run(
      {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
       "-noenc", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
       "-keyout", key.string(), "-out", certificate.string()});
  if (!made.ok() || made->exit_code != 0)
    throw std::runtime_error("openssl could not make a certificate");
}

}  // namespace

LoopbackHttpsServer::LoopbackHttpsServer(double delay_seconds) {
  const std::filesystem::path certificate = dir_ / "certificate.pem";
  const std::filesystem::path key = dir_ / "key.pem";
  std::filesystem::create_directories(dir_ / "served");
  MakeCertificate(certificate, key);

  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  // This pipe is not close-on-exec, so the child would otherwise keep a copy of the read end.
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  const std::vector<std::string> arguments = {"python3",
                                              kServerScript,
                                              (dir_ / "served").string(),
                                              certificate.string(),
                                              key.string(),
                                              std::to_string(delay_seconds)};
  std::vector<char*> argv;
  // These pointers borrow from `arguments`, which must stay alive and unchanged until the spawn
  // call returns.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  if (spawned != 0) {
    ::close(pipe_ends[0]);
    throw std::runtime_error("python3 could not be started");
  }

  // The server prints its port once it listens.
  std::string port;
  // A child that dies silently ends the loop through end of file, which arrives only because the
  // parent has closed its own write end above.
  char c;
  while (::read(pipe_ends[0], &c, 1) == 1 && c != '\n') port += c;
  ::close(pipe_ends[0]);
  // The destructor does not run when the constructor throws, so the child is killed and reaped
  // here.
  if (port.empty()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("the loopback server did not start");
  }
  base_url_ = "https://127.0.0.1:" + port;
  // Set only once the server is up, so a constructor that throws earlier leaves the variable
  // alone.
  ca_bundle_.emplace("CURL_CA_BUNDLE", certificate.string());
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace tidewell::testing
