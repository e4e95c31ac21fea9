#include "support/temp_tree.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "base/path_text.h"
#include "platform/environment_variables.h"
#include "platform/file_system.h"
#include "support/system_abilities.h"

namespace tidewell::testing {
namespace {

// The process environment as the program reads it (on Windows the wide
// block, so UTF-8 values stay whole).
#ifdef _WIN32
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  const std::filesystem::path wide_name(std::u8string(name.begin(), name.end()));
  const std::filesystem::path wide_value(value ? std::u8string(value->begin(), value->end())
                                               : std::u8string());
  ::_wputenv_s(wide_name.c_str(), wide_value.c_str());
}
#else
void SetVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
#endif

}  // namespace

// A fresh folder with a random name, created exclusively so two tests never share one.
ScopedTempDir::ScopedTempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate = std::filesystem::temp_directory_path() /
                           ("tidewell-test-" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

// Through the program's own removal: on Windows std::filesystem cannot
// remove a name ending in a dot (it loops on it), a read-only file or a
// path past MAX_PATH, all of which tests leave behind on purpose; the literal
// form reaches names Win32 would otherwise trim.
ScopedTempDir::~ScopedTempDir() { (void)RealFileSystem().RemoveAll(LiteralPath(path_)); }

void MakeTree(const std::filesystem::path& root, const std::vector<FileSpec>& files) {
  for (const FileSpec& file : files) {
    // Windows' own separators, which a "\\?\\" root needs.
    const std::filesystem::path path = (root / PathFromUtf8(file.path)).make_preferred();
    if (file.path.ends_with('/')) {
      std::filesystem::create_directories(path);
      continue;
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream << file.content;
    if (!stream) throw std::runtime_error("cannot write " + PathToUtf8(path));
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) throw std::runtime_error("cannot read " + PathToUtf8(path));
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::vector<std::pair<std::string, std::string>> SnapshotTree(const std::filesystem::path& root) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!std::filesystem::exists(std::filesystem::symlink_status(root))) return entries;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string relative = GenericPathToUtf8(it->path().lexically_relative(root));
    if (it->is_symlink()) {
      entries.emplace_back(relative, "->" + PathToUtf8(std::filesystem::read_symlink(it->path())));
    } else if (it->is_directory()) {
      entries.emplace_back(relative + "/", "");
    } else {
      entries.emplace_back(relative, ReadFileBytes(it->path()));
    }
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

std::vector<std::string> FolderNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(PathToUtf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name,
                                                     const std::optional<std::string>& value)
    : name_(std::move(name)) {
  previous_ = GetEnvironmentVariable(name_);
  SetVariable(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { SetVariable(name_, previous_); }

}  // namespace tidewell::testing
