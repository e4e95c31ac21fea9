// A throw-away APPDATA / LOCALAPPDATA pair holding SketchUp versions, and a
// program folder beside them, for tests of anything that locates a SketchUp
// environment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "environment/sketchup_locations.h"
#include "support/temp_tree.h"

namespace tidewell::testing {

class SketchUpFixture {
 public:
  std::filesystem::path appdata() const { return dir_ / "Roaming"; }
  std::filesystem::path localappdata() const { return dir_ / "Local"; }
  std::filesystem::path program_files() const { return dir_ / "Program Files"; }
  SketchUpLocations locations() const;

  // <APPDATA>/SketchUp/SketchUp <version>/SketchUp and its local twin.
  std::filesystem::path Roaming(const std::string& version) const;
  std::filesystem::path Local(const std::string& version) const;

  // A version that detection lists: an empty Plugins folder and the two
  // preference files with the given texts.
  void AddVersion(const std::string& version, const std::string& shared_preferences = "{}",
                  const std::string& private_preferences = "{}");

  // A version whose program is installed but was never started: no data.
  void AddNeverStartedVersion(const std::string& version);

  // Files below the version's roaming folder ("Plugins/a.rb", ...).
  void AddRoamingFiles(const std::string& version, const std::vector<FileSpec>& files);

  // Points APPDATA, LOCALAPPDATA and ProgramFiles at this fixture while the object lives.
  struct EnvironmentScope {
    ScopedEnvironmentVariable appdata;
    ScopedEnvironmentVariable localappdata;
    ScopedEnvironmentVariable program_files;
  };
  EnvironmentScope UseAsEnvironment() const;

  const ScopedTempDir& dir() const { return dir_; }

 private:
  ScopedTempDir dir_;
};

}  // namespace tidewell::testing
