/*
 * Runs a Python HTTPS server as a child process for the lifetime of one object. The constructor
 * spawns it with one pipe as its standard input and one as its standard output, then builds the
 * base URL from the port in the first line it prints. The input pipe's write end stays open until
 * Stop, which closes it, signals the child and reaps it.
 */
#include "support/https_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

extern char** environ;

namespace tidewell::testing {
namespace {

constexpr int kStartTimeoutMilliseconds = 30000;

// Reads the first line the server prints (its port), waiting at most the
// start timeout.
std::string ReadFirstLine(int fd) {
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kStartTimeoutMilliseconds) <= 0) break;
    // End of file also makes the descriptor readable, so a child that exits early yields 0 here
    // and the caller gets what came so far, perhaps nothing.
    if (::read(fd, &c, 1) != 1) break;
    line += c;
  }
  return line;
}

}  // namespace

HttpsServer::HttpsServer(const std::filesystem::path& document_root) {
  int input[2];
  int output[2];
  // Close-on-exec keeps the parent's pipe ends out of the child: holding the write end of its own
  // input, it would never see that input close. The copies dup2 makes below do not carry the flag.
  if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  const std::string script = std::string(TIDEWELL_SOURCE_DIR) + "/tests/support/https_server.py";
  std::vector<std::string> argv = {"python3",    script,
                                   "--root",     document_root.string(),
                                   "--cert-dir", certificate_folder_.path().string()};
  std::vector<char*> pointers;
  for (std::string& argument : argv) pointers.push_back(argument.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  input_ = input[1];
  if (spawned != 0) {
    pid_ = -1;
    ::close(output[0]);
    ::close(input_);
    throw std::runtime_error("cannot start python3");
  }

  const std::string line = ReadFirstLine(output[0]);
  ::close(output[0]);
  const std::string port = line.substr(0, line.find('\n'));
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
    // The destructor does not run for an object whose constructor throws, so the child must be
    // ended here.
    Stop();
    throw std::runtime_error("the test HTTPS server did not start");
  }
  base_url_ = "https://127.0.0.1:" + port;
}

HttpsServer::~HttpsServer() { Stop(); }

void HttpsServer::Stop() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

}  // namespace tidewell::testing
