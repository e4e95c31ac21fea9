#include "platform/file_manager.h"

#include <cctype>

#include "platform/environment_variables.h"

namespace tidewell {
namespace {

// A file:// URI with every byte outside the unreserved set percent-encoded.
std::string FileUri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : std::filesystem::absolute(path).string()) {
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

}  // namespace

Status RevealInFileManager(const std::filesystem::path& path, ProcessRunner& runner) {
  // The freedesktop file-manager interface selects the item; without a
  // session bus we can only open the folder that holds it.
  if (GetEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS")) {
    return runner.StartDetached({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1",
                                 "--type=method_call", "/org/freedesktop/FileManager1",
                                 "org.freedesktop.FileManager1.ShowItems",
                                 "array:string:" + FileUri(path), "string:"});
  }
  return runner.StartDetached({"xdg-open", path.parent_path().empty()
                                               ? std::string(".")
                                               : path.parent_path().string()});
}

}  // namespace tidewell
