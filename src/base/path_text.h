// Where a path meets text: JSON arguments and answers, messages, archive
// entry names, command lines. Paths are carried as UTF-8 text everywhere and
// turned into std::filesystem::path only here, through char8_t, so a Chinese
// folder name survives on every system (a path built from a plain std::string
// would read it in the Windows ANSI code page, one character per byte).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tidewell {

// The path named by UTF-8 text. Invalid UTF-8 is kept as bytes where the
// system names files by bytes (Linux) and becomes U+FFFD where it names them
// by UTF-16 (Windows).
std::filesystem::path PathFromUtf8(std::string_view text);

// The path as UTF-8 text. Bytes that are not UTF-8 (Linux) are passed on
// as they are; unpaired UTF-16 surrogates (Windows) become U+FFFD.
std::string PathToUtf8(const std::filesystem::path& path);

// The same with '/' between components, for archive entry names.
std::string GenericPathToUtf8(const std::filesystem::path& path);

}  // namespace tidewell
