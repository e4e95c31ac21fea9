// What tests need of the disk beyond plain files, in the form each system
// really has: a link to a folder (a symbolic link on Linux, a junction on
// Windows, the kind users make for a Plugins folder shared between SketchUp
// versions) and a file marked read-only.
#pragma once

#include <filesystem>
#include <memory>

namespace tidewell::testing {

// Makes `link` point at the existing folder `target` (an absolute path).
// Answers false, leaving nothing at `link`, where the system cannot make
// such a link (Wine before reparse points were modelled).
bool MakeFolderLink(const std::filesystem::path& link, const std::filesystem::path& target);

// Marks the file read-only: no write bits on Linux (which stops nothing for
// root), the read-only attribute on Windows (which stops deleting it).
void MakeReadOnly(const std::filesystem::path& file);

// A file held open, as long as this lives, the way a program that shares
// nothing holds it: on Windows no one may then delete, rename or write it.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
};

// Holds `file` so; nullptr where the system has no share modes (POSIX: any
// open file can be deleted).
std::unique_ptr<HeldFile> HoldWithoutSharing(const std::filesystem::path& file);

}  // namespace tidewell::testing
