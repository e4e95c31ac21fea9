#include "integration/desktop_entry.h"

#include <algorithm>

#include "base/app_config.h"
#include "base/unicode_text.h"

namespace tidewell {

std::string QuotedExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}

std::string DesktopEntryString(std::string_view value) {
  std::string escaped;
  for (const char c : value) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

namespace {

// Desktop entry values are UTF-8 without control characters; the escapes
// for line ends and tabs would not survive the Exec line's own parsing.
bool DesktopEntryCanHold(const std::filesystem::path& path) {
  const std::string text = path.string();
  return IsValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
         });
}

// GLib looks the program up before it expands field codes, so "%%" in the
// program's own path would name a file that does not exist, and the entry
// would not load at all.
bool ExecCanStart(const std::filesystem::path& program) {
  return DesktopEntryCanHold(program) && program.string().find('%') == std::string::npos;
}

}  // namespace

Result<std::string> DesktopEntryText(const ArchiveHandler& handler, std::string_view mime_type) {
  if (!ExecCanStart(handler.program) ||
      (handler.icon && !DesktopEntryCanHold(*handler.icon))) {
    return Error{std::string(kPathNotInDesktopEntry)};
  }
  const std::string icon =
      handler.icon ? PathText(*handler.icon) : std::string(app_config::kIdentifier);
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=" + std::string(app_config::kProductName) + "\n";
  text += "Comment=" + std::string(kFileTypeDescription) + "\n";
  text += "Exec=" + DesktopEntryString(QuotedExecArgument(PathText(handler.program))) +
          " --restore %f\n";
  text += "Icon=" + DesktopEntryString(icon) + "\n";
  text += "MimeType=" + std::string(mime_type) + ";\n";
  text += "NoDisplay=true\n";
  text += "Terminal=false\n";
  return text;
}

}  // namespace tidewell
