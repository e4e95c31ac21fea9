#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/process_table.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

// The part after the last "/" or "\", so a Windows path in argv[0] works too.
std::string LastPathComponent(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ReadSmallFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A process that has ended but was not yet collected by its parent (a
// zombie, state Z, or X while it goes) runs no more and cannot be ended.
bool HasEnded(const std::filesystem::path& process_folder) {
  // "pid (comm) state ...": comm may hold anything, so the state follows
  // the last ")".
  const std::string stat = ReadSmallFile(process_folder / "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  const char state = stat[close + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

std::vector<RunningProcess> ListOwnProcesses() {
  std::vector<RunningProcess> processes;
  const uid_t self_uid = ::geteuid();
  const pid_t self_pid = ::getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    int pid = 0;
    const auto [end, parse_error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parse_error != std::errc() || end != name.data() + name.size() || pid == self_pid) continue;

    struct stat info;
    if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != self_uid) continue;
    if (HasEnded(entry.path())) continue;

    RunningProcess process{pid, {}};
    std::error_code link_error;
    const auto executable = std::filesystem::read_symlink(entry.path() / "exe", link_error);
    if (!link_error) process.image_names.push_back(executable.filename().string());
    std::string comm = ReadSmallFile(entry.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (!comm.empty()) process.image_names.push_back(comm);
    const std::string command_line = ReadSmallFile(entry.path() / "cmdline");
    const std::string argv0 = command_line.substr(0, command_line.find('\0'));
    if (!argv0.empty()) process.image_names.push_back(LastPathComponent(argv0));

    if (!process.image_names.empty()) processes.push_back(std::move(process));
  }
  return processes;
}

std::optional<std::map<std::string, std::string>> ReadProcessEnvironment(int pid) {
  std::ifstream stream("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!stream) return std::nullopt;
  // NUL-separated NAME=value entries.
  std::map<std::string, std::string> environment;
  for (std::string entry; std::getline(stream, entry, '\0');) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
  }
  if (stream.bad()) return std::nullopt;
  return environment;
}

Status KillProcess(int pid) {
  if (::kill(pid, SIGKILL) != 0) return Error{SystemErrorText(errno)};
  return Status::Ok();
}

}  // namespace tidewell
