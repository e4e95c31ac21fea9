#include "integration/desktop_entry.h"

#include "base/app_config.h"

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

std::string DesktopEntryText(const ArchiveHandler& handler, std::string_view mime_type) {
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
