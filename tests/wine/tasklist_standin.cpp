// Stands in for Windows' tasklist under Wine, whose own prints nothing: lists
// the running processes, filtered the way the real tool filters
// `/FI "IMAGENAME eq NAME"` (whole name, without regard to case), with the
// header left out under /NH. Its notice when nothing matches is the real one.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  std::wstring image;
  bool header = true;
  for (int i = 1; i < argc; ++i) {
    const std::wstring argument = argv[i];
    if (_wcsicmp(argument.c_str(), L"/NH") == 0) header = false;
    if (_wcsicmp(argument.c_str(), L"/FI") == 0 && i + 1 < argc) {
      const std::wstring filter = argv[++i];
      const std::wstring prefix = L"IMAGENAME eq ";
      if (_wcsnicmp(filter.c_str(), prefix.c_str(), prefix.size()) == 0) {
        image = filter.substr(prefix.size());
      }
    }
  }

  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool any = false;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (!image.empty() && _wcsicmp(entry.szExeFile, image.c_str()) != 0) continue;
    if (!any && header) std::printf("\r\nImage Name                     PID\r\n");
    any = true;
    std::printf("%-25ls %8lu Console                    1      1,000 K\r\n", entry.szExeFile,
                entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  if (!any) std::printf("INFO: No tasks are running which match the specified criteria.\r\n");
  return 0;
}
