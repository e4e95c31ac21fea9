#include "unix_helper_client.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tidewell::testing {

Result<Json> AskUnixHelper(const Json& request) {
  wchar_t spool_text[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"TIDEWELL_UNIX_HELPER", spool_text, MAX_PATH) == 0) {
    return Error{"TIDEWELL_UNIX_HELPER is not set"};
  }
  static std::atomic<int> counter = 0;
  const std::filesystem::path spool(spool_text);
  const std::wstring name = std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetCurrentThreadId()) + L"-" +
                            std::to_wstring(++counter);
  const std::filesystem::path written = spool / (name + L".tmp");
  const std::filesystem::path asked = spool / (name + L".request");
  const std::filesystem::path answered = spool / (name + L".answer");
  {
    std::ofstream out(written, std::ios::binary);
    out << request.dump();
    if (!out) return Error{"cannot write the request"};
  }
  std::error_code error;
  std::filesystem::rename(written, asked, error);  // whole, or not at all
  if (error) return Error{"cannot hand the request over"};
  // Bounded, so a helper that is gone fails the test instead of hanging it;
  // the slowest program it runs (curl with -m 60) ends well before.
  const ULONGLONG give_up = GetTickCount64() + 120'000;
  while (!std::filesystem::exists(answered, error)) {
    if (GetTickCount64() > give_up) return Error{"the Unix helper did not answer"};
    Sleep(10);
  }
  std::ifstream in(answered, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  std::filesystem::remove(answered, error);
  return ParseJson(text.str());
}

}  // namespace tidewell::testing
