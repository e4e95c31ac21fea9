#include "platform/file_manager.h"

#include <cctype>

#include "platform/environment_variables.h"
#include "platform/system_error.h"

namespace tidewell {
namespace {

// A file:// URI for an absolute path, every byte outside the unreserved set
// percent-encoded (so a comma cannot split dbus-send's array either).
std::string FileUri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri;
}

// One detached helper makes the file-manager call and its fallback, so the
// caller still returns at once: dbus-send waits for the file manager's answer,
// and when there is none (no file manager on the bus, an error answer, no
// dbus-send) the folder is opened with xdg-open instead. The script is fixed
// text; the URI and the folder reach it only as "$1" and "$2".
constexpr char kRevealScript[] =
    "dbus-send --session --print-reply --reply-timeout=15000 "
    "--dest=org.freedesktop.FileManager1 --type=method_call /org/freedesktop/FileManager1 "
    "org.freedesktop.FileManager1.ShowItems \"array:string:$1\" string: >/dev/null 2>&1 "
    "|| exec xdg-open \"$2\"";

}  // namespace

Status RevealInFileManager(const std::filesystem::path& path, ProcessRunner& runner) {
  // Absolute, so that the folder can never read as an option of xdg-open.
  std::error_code error;
  const std::filesystem::path item = std::filesystem::absolute(path, error);
  if (error) return Error{SystemErrorText(error)};
  const std::string folder = item.parent_path().string();
  const auto bus = GetEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  // Without a session bus there is no file manager to ask.
  if (!bus || bus->empty()) return runner.StartDetached({"xdg-open", folder});
  return runner.StartDetached({"sh", "-c", kRevealScript, "tidewell-reveal", FileUri(item), folder});
}

}  // namespace tidewell
