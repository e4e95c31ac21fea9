// Stands in for Windows' curl.exe, which Wine lacks: hands its arguments
// (and CURL_CA_BUNDLE, which names the test server's certificate) to the real
// curl on the Linux side through tests/wine/unix_helper.py and ends with its
// exit code, so the program's own transfers reach the tests' loopback HTTPS
// server unchanged.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/windows_text.h"
#include "unix_helper_client.h"

int wmain(int argc, wchar_t** argv) {
  using tidewell::Json;
  Json request = {{"argv", Json::array({"curl"})}, {"env", Json::object()}};
  for (int i = 1; i < argc; ++i) request["argv"].push_back(tidewell::Utf8FromWide(argv[i]));
  wchar_t bundle[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"CURL_CA_BUNDLE", bundle, MAX_PATH) > 0) {
    request["env"]["CURL_CA_BUNDLE"] = tidewell::Utf8FromWide(bundle);
  }
  const auto answer = tidewell::testing::AskUnixHelper(request);
  if (!answer.ok() || !answer->contains("exit_code")) {
    std::fprintf(stderr, "curl stand-in: %s\n",
                 answer.ok() ? "no exit code" : answer.message().c_str());
    return 2;  // curl's "failed to initialize"
  }
  return (*answer)["exit_code"].get<int>();
}
