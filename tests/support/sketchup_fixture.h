// A throw-away APPDATA / LOCALAPPDATA pair holding SketchUp versions, for
// tests of anything that locates a SketchUp environment.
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
  SketchUpLocations locations() const { return SketchUpLocations(appdata(), localappdata()); }

  // <APPDATA>/SketchUp/SketchUp <version>/SketchUp and its local twin.
  std::filesystem::path Roaming(const std::string& version) const;
  std::filesystem::path Local(const std::string& version) const;

  // A version that detection lists: an empty Plugins folder and the two
  // preference files with the given texts.
  void AddVersion(const std::string& version, const std::string& shared_preferences = "{}",
                  const std::string& private_preferences = "{}");

  // Files below the version's roaming folder ("Plugins/a.rb", ...).
  void AddRoamingFiles(const std::string& version, const std::vector<FileSpec>& files);

  // Points APPDATA and LOCALAPPDATA at this fixture while the object lives.
  struct EnvironmentScope {
    ScopedEnvironmentVariable appdata;
    ScopedEnvironmentVariable localappdata;
  };
  EnvironmentScope UseAsEnvironment() const;

  const ScopedTempDir& dir() const { return dir_; }

 private:
  ScopedTempDir dir_;
};

}  // namespace tidewell::testing
