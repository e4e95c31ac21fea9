/*
 * Starts child processes with posix_spawnp, either collecting their output or leaving them
 * detached. Run and RunWithin share RunAndCollect, which gives the child a pipe as standard
 * output, reads until the pipe ends or time runs out, and then reaps the child. Reading comes
 * before waiting because a child that fills the pipe blocks and would never exit. StartDetached
 * gives the child a session of its own and leaves the reaping to a background thread.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "platform/system_error.h"

extern char** environ;

namespace tidewell {
namespace {

// Ties the destroy call to the scope, so early returns release the object too.
class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The pointers borrow the strings' own storage, so argv must stay alive and unchanged until the
// spawn returns. The null at the end marks the end of the list for exec.
std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// A wait interrupted by a signal is repeated. A child killed by SIGKILL, signal 9, gives 137; -1
// means that no status could be had.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs `argv` with its standard output collected. With a limit the child
// gets a process group of its own, so that when time runs out the whole
// group is killed: a program it started that still holds the output pipe
// cannot keep the wait going either.
Result<ProcessOutput> RunAndCollect(const std::vector<std::string>& argv,
                                    std::optional<std::chrono::milliseconds> limit) {
  if (argv.empty()) return Error{SystemErrorText(EINVAL)};
  int pipe_ends[2];
  // Close-on-exec keeps both ends out of children that other threads start meanwhile; a stray
  // write end there would hold back the end of file. The copy made by dup2 as standard output does
  // not inherit the flag.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return Error{SystemErrorText(errno)};

  FileActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  SpawnAttributes attributes;
  if (limit) {
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP);
    // Group 0 stands for the child's own pid, which is what lets kill(-pid) reach the group later.
    posix_spawnattr_setpgroup(attributes.get(), 0);
  }

  pid_t pid;
  auto arguments = ArgumentPointers(argv);
  const int spawn_error = posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(),
                                       arguments.data(), environ);
  ::close(pipe_ends[1]);
  // posix_spawnp returns its error instead of setting errno. The parent's write end is closed by
  // now, as read would otherwise never see the end.
  if (spawn_error != 0) {
    ::close(pipe_ends[0]);
    return Error{SystemErrorText(spawn_error)};
  }

  const auto deadline =
      std::chrono::steady_clock::now() + limit.value_or(std::chrono::milliseconds(0));
  ProcessOutput output;
  bool out_of_time = false;
  char buffer[16 * 1024];
  for (;;) {
    if (limit) {
      // Worked out anew in each round, so data or signals do not extend the limit. Less than a
      // whole millisecond left rounds to 0 and counts as time out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{pipe_ends[0], POLLIN, 0};
      const int ready =
          left.count() > 0 ? ::poll(&readable, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) {
        out_of_time = true;
        break;
      }
    }
    const ssize_t count = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (count > 0) {
      output.standard_output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_ends[0]);
  // The kill must come before the wait, which would otherwise last as long as the child does.
  if (out_of_time) ::kill(-pid, SIGKILL);
  output.exit_code = WaitForExit(pid);
  if (out_of_time) {
    return Error{"the program did not finish within " + std::to_string(limit->count()) + " ms"};
  }
  return output;
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    return RunAndCollect(argv, std::nullopt);
  }

  Result<ProcessOutput> RunWithin(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit) override {
    return RunAndCollect(argv, limit);
  }

  Status StartDetached(const std::vector<std::string>& argv) override {
    if (argv.empty()) return Error{SystemErrorText(EINVAL)};
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    SpawnAttributes attributes;
    // In a new session the child has no controlling terminal, so closing this one does not hang it
    // up.
    posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSID);

    pid_t pid;
    auto arguments = ArgumentPointers(argv);
    const int spawn_error = posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(),
                                         arguments.data(), environ);
    if (spawn_error != 0) return Error{SystemErrorText(spawn_error)};
    // Nobody waits for a detached child; reap it so it does not linger as a
    // zombie while this process lives on.
    std::thread([pid] { WaitForExit(pid); }).detach();
    return Status::Ok();
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  static PosixProcessRunner runner;
  return runner;
}

}  // namespace tidewell
