// Reading string values from a Wine registry file (a prefix's user.reg).
//
// The file is text: "[Key\\Path] time" section lines, "#..." metadata and ";"
// comments, then "name"=value lines. Strings are quoted with C-like escapes;
// characters outside ASCII are written as "\x" escapes of UTF-16 code units.
// Expandable and other typed strings appear as str(N):"..." or as hex(N):
// UTF-16LE bytes, possibly continued over several lines with a trailing "\".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidewell {

// The string value `name` of `key` ("Software\Microsoft\...", single
// backslashes; both compared without regard to ASCII case), as UTF-8, or
// nothing when the file has no such string value. Unpaired surrogates become
// U+FFFD; a later definition of the same value wins, as it does in Wine.
std::optional<std::string> FindRegistryString(std::string_view registry_text, std::string_view key,
                                              std::string_view name);

}  // namespace tidewell
