// Test fixtures declared as data: a temporary folder removed at the end of the
// test, and a tree of files written into it from a list of path/content pairs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidewell::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

struct FileSpec {
  std::string path;     // relative, "/"-separated; a trailing "/" makes a folder
  std::string content = {};  // ignored for folders
};

// Writes every file (creating parent folders) and folder below `root`.
void MakeTree(const std::filesystem::path& root, const std::vector<FileSpec>& files);

std::string ReadFileBytes(const std::filesystem::path& path);

// The names directly in `folder`, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

// Every file and folder below `root` as "relative/path" -> content ("/" marks
// a folder, "->target" a link), for comparing whole trees before and after.
std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::filesystem::path& root);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironmentVariable {
 public:
  // Sets the variable, or with nothing unsets it, until destroyed.
  ScopedEnvironmentVariable(std::string name, const std::optional<std::string>& value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace tidewell::testing
