// The freedesktop desktop entry that opens backup archives with the deployed
// program, and the quoting its Exec key needs.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "integration/archive_association.h"

namespace tidewell {

// One Exec argument quoted as desktop entries require: enclosed in double
// quotes, with `"`, "`", `$` and `\` escaped by a backslash and `%` written
// as `%%`.
std::string QuotedExecArgument(std::string_view argument);

// A value of type string in a desktop entry: `\`, line feed, tab and carriage
// return written as escapes.
std::string DesktopEntryString(std::string_view value);

// The reason a desktop entry cannot name `path` faithfully, shown after the
// failed step's message.
inline constexpr std::string_view kPathNotInDesktopEntry =
    "路径含有桌面入口文件无法表示的字符 (控制字符、% 或无效的 UTF-8)";

// The entry: hidden from menus, handles `mime_type`, starts the deployed
// program as `"<program>" --restore %f`, and shows the icon file or, without
// one, the application's own icon (named by its identifier). Fails with
// kPathNotInDesktopEntry when a path is not valid UTF-8 or holds a control
// character, or the program's path holds a "%": the entry would name another
// file or not load at all.
Result<std::string> DesktopEntryText(const ArchiveHandler& handler, std::string_view mime_type);

}  // namespace tidewell
