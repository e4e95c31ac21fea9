/*
 * Lays out SketchUp data and program folders inside the fixture's temporary folder. The path
 * helpers build the nested version folders, and the Add methods hand lists of files to MakeTree
 * below them. A test reaches the result either through a locations object or by pointing the
 * process environment at the same folders.
 */
#include "support/sketchup_fixture.h"

#include "base/path_text.h"

namespace tidewell::testing {

std::filesystem::path SketchUpFixture::Roaming(const std::string& version) const {
  return appdata() / "SketchUp" / ("SketchUp " + version) / "SketchUp";
}

std::filesystem::path SketchUpFixture::Local(const std::string& version) const {
  return localappdata() / "SketchUp" / ("SketchUp " + version) / "SketchUp";
}

void SketchUpFixture::AddVersion(const std::string& version, const std::string& shared_preferences,
                                 const std::string& private_preferences) {
  // The trailing "/" makes Plugins an empty folder, not a file.
  MakeTree(Roaming(version), {{"Plugins/", ""}, {"SharedPreferences.json", shared_preferences}});
  MakeTree(Local(version), {{"PrivatePreferences.json", private_preferences}});
}

void SketchUpFixture::AddRoamingFiles(const std::string& version,
                                      const std::vector<FileSpec>& files) {
  MakeTree(Roaming(version), files);
}

SketchUpFixture::EnvironmentScope SketchUpFixture::UseAsEnvironment() const {
  // ScopedEnvironmentVariable can be neither copied nor moved, so each is built in place here. The
  // caller must keep the returned object, since its destruction restores the old values.
  return {ScopedEnvironmentVariable("APPDATA", PathToUtf8(appdata())),
          ScopedEnvironmentVariable("LOCALAPPDATA", PathToUtf8(localappdata())),
          ScopedEnvironmentVariable("ProgramFiles", PathToUtf8(program_files()))};
}

SketchUpLocations SketchUpFixture::locations() const {
  SketchUpLocations locations(appdata(), localappdata());
  locations.set_program_base(program_files());
  return locations;
}

void SketchUpFixture::AddNeverStartedVersion(const std::string& version) {
  MakeTree(program_files() / "SketchUp", {{"SketchUp " + version + "/SketchUp.exe", "MZ"}});
}

}  // namespace tidewell::testing
