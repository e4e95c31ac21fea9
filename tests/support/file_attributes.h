// What tests need of the disk beyond plain files, in the form each system
// really has: a link to a folder (a symbolic link on Linux, a junction on
// Windows, the kind users make for a Plugins folder shared between SketchUp
// versions) and a file marked read-only.
#pragma once

#include <filesystem>

namespace tidewell::testing {

// Makes `link` point at the existing folder `target` (an absolute path).
// Answers false, leaving nothing at `link`, where the system cannot make
// such a link (Wine before reparse points were modelled).
bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target);

// Marks the file read-only: no write bits on Linux (which stops nothing for
// root), the read-only attribute on Windows (which stops deleting it).
void MakeReadOnly(const std::filesystem::path& file);

}  // namespace tidewell::testing
