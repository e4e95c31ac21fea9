#include "platform/windows_api.h"

#include <chrono>
#include <cwctype>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "platform/command_line_windows.h"
#include "platform/process.h"
#include "platform/windows_text.h"

namespace tidewell {

// Quotes only where needed; backslashes are doubled only where they come
// before a quote (a literal one or the closing one), as the parser expects.
std::wstring QuoteWindowsArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::string QuoteCmdArgument(const std::string& argument) { return '"' + argument + '"'; }

namespace {

// The file name of `program` without its folder and ".exe", in lower case.
std::wstring ProgramStem(const std::wstring& program) {
  std::wstring stem = program.substr(program.find_last_of(L"\\/") + 1);
  for (wchar_t& c : stem) c = static_cast<wchar_t>(std::towlower(c));
  if (stem.ends_with(L".exe")) stem.resize(stem.size() - 4);
  return stem;
}

bool IsCmdSwitchC(const std::string& argument) { return argument == "/c" || argument == "/C"; }

}  // namespace

std::wstring WindowsCommandLine(const std::vector<std::string>& argv) {
  if (argv.empty()) return {};
  const std::wstring stem = ProgramStem(WideFromUtf8(argv[0]));
  std::wstring command_line;
  bool verbatim = false;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) command_line += L' ';
    command_line += verbatim ? WideFromUtf8(argv[i]) : QuoteWindowsArgument(WideFromUtf8(argv[i]));
    // cmd reads what follows /c by its own rules; explorer every argument.
    if ((stem == L"cmd" && IsCmdSwitchC(argv[i])) || (stem == L"explorer" && i == 0)) {
      verbatim = true;
    }
  }
  return command_line;
}

namespace {

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : L"C:\\Windows\\System32";
}

std::wstring WindowsFolder() {
  wchar_t folder[MAX_PATH + 1] = {};
  const UINT length = ::GetWindowsDirectoryW(folder, MAX_PATH + 1);
  return length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : L"C:\\Windows";
}

bool IsBareName(const std::wstring& program) {
  return program.find_first_of(L"\\/:") == std::wstring::npos;
}

}  // namespace

std::wstring WindowsProgramFile(const std::string& program) {
  std::wstring file = WideFromUtf8(program);
  if (!IsBareName(file)) return file;
  if (file.find(L'.') == std::wstring::npos) file += L".exe";
  return (ProgramStem(file) == L"explorer" ? WindowsFolder() : SystemFolder()) + L'\\' + file;
}

namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// What CreateProcessW needs for `argv`: the program file by full path (never
// searched for) and the command line that names it. Windows' own tools run in
// the system folder, so whatever they start by name themselves (cmd running
// `timeout`) is not found in the folder this program was started from.
struct Launch {
  std::wstring program;
  std::wstring command_line;
  std::wstring folder;  // empty: this program's current folder
};

Launch LaunchFor(std::vector<std::string> argv) {
  Launch launch;
  launch.program = WindowsProgramFile(argv[0]);
  if (IsBareName(WideFromUtf8(argv[0]))) launch.folder = SystemFolder();
  argv[0] = Utf8FromWide(launch.program);
  launch.command_line = WindowsCommandLine(argv);
  return launch;
}

Error LastError() { return Error{LastWindowsErrorText()}; }

// Runs `argv`, collecting its standard output. With a `limit`, the child runs
// in a job object of its own, so that at the limit it is ended together with
// everything it started (the job's counterpart of a POSIX process group): a
// program it left running with the output pipe cannot keep the wait going.
Result<ProcessOutput> RunAndCollect(const std::vector<std::string>& argv,
                                    std::optional<std::chrono::milliseconds> limit) {
  if (argv.empty()) return Error{WindowsErrorText(ERROR_INVALID_PARAMETER)};
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, &inheritable, 0)) return LastError();
  UniqueHandle output_read(read_end), output_write(write_end);
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  UniqueHandle null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr));
  if (null_device.get() == INVALID_HANDLE_VALUE) return LastError();
  UniqueHandle job;
  if (limit) {
    job.reset(::CreateJobObjectW(nullptr, nullptr));
    if (job == nullptr) return LastError();
  }

  // Only these two handles reach the child, even while other threads
  // start programs with handles of their own.
  HANDLE inherited[] = {write_end, null_device.get()};
  SIZE_T list_size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::unique_ptr<char[]> list_storage(new char[list_size]);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_storage.get());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) return LastError();
  std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, decltype(&::DeleteProcThreadAttributeList)>
      attribute_list(attributes, &::DeleteProcThreadAttributeList);
  if (!::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
    return LastError();
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = write_end;
  startup.StartupInfo.hStdError = null_device.get();
  startup.lpAttributeList = attributes;
  Launch launch = LaunchFor(argv);
  PROCESS_INFORMATION process{};
  // Held until it is in the job, so nothing it starts escapes the job.
  const DWORD suspended = limit ? CREATE_SUSPENDED : 0;
  if (!::CreateProcessW(launch.program.c_str(), launch.command_line.data(), nullptr, nullptr,
                        TRUE, CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | suspended,
                        nullptr, launch.folder.empty() ? nullptr : launch.folder.c_str(),
                        &startup.StartupInfo, &process)) {
    return LastError();
  }
  UniqueHandle process_handle(process.hProcess), thread_handle(process.hThread);
  output_write.reset();  // the child holds the only write end now
  // Without the job, only the child itself can be ended at the limit.
  const bool in_job = limit && ::AssignProcessToJobObject(job.get(), process.hProcess);
  if (limit) ::ResumeThread(process.hThread);

  ProcessOutput output;
  const auto collect = [&] {
    char buffer[16 * 1024];
    DWORD count = 0;
    while (::ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) && count > 0) {
      output.standard_output.append(buffer, count);
    }
  };
  bool out_of_time = false;
  if (!limit) {
    collect();
  } else {
    // The pipe is read on a thread of its own, so the wait can end at the limit.
    std::promise<void> drained;
    std::future<void> done = drained.get_future();
    std::thread reader([&] {
      collect();
      drained.set_value();
    });
    out_of_time = done.wait_for(*limit) == std::future_status::timeout;
    if (out_of_time) {
      if (in_job) {
        ::TerminateJobObject(job.get(), 1);
      } else {
        ::TerminateProcess(process.hProcess, 1);
      }
    }
    reader.join();  // every holder of the write end has ended
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  if (out_of_time) {
    return Error{"the program did not finish within " + std::to_string(limit->count()) + " ms"};
  }
  DWORD exit_code = 0;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  output.exit_code = static_cast<int>(exit_code);
  return output;
}

class WindowsProcessRunner final : public ProcessRunner {
 public:
  Result<ProcessOutput> Run(const std::vector<std::string>& argv) override {
    return RunAndCollect(argv, std::nullopt);
  }

  Result<ProcessOutput> RunWithin(const std::vector<std::string>& argv,
                                  std::chrono::milliseconds limit) override {
    return RunAndCollect(argv, limit);
  }

  // No creation flags and no inherited handles: a console program started
  // this way (the updater script) gets a console window of its own when this
  // program has none.
  Status StartDetached(const std::vector<std::string>& argv) override {
    if (argv.empty()) return Error{WindowsErrorText(ERROR_INVALID_PARAMETER)};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Launch launch = LaunchFor(argv);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(launch.program.c_str(), launch.command_line.data(), nullptr, nullptr,
                          FALSE, 0, nullptr,
                          launch.folder.empty() ? nullptr : launch.folder.c_str(), &startup,
                          &process)) {
      return LastError();
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return Status::Ok();
  }
};

}  // namespace

ProcessRunner& RealProcessRunner() {
  static WindowsProcessRunner runner;
  return runner;
}

}  // namespace tidewell
