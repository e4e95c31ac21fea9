// Version texts from outside: the published version of an update description
// against the program's own, and the version part of a data folder's name.
// The input is two texts separated by the first NUL byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "environment/sketchup_locations.h"
#include "fuzz_check.h"
#include "update/version_compare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view first = input.substr(0, split);
  const std::string_view second =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  // A strict order: never newer than itself or than a trailing ".0" form of
  // itself, and never newer both ways.
  FUZZ_CHECK(!tidewell::IsNewerVersion(first, first));
  const std::string padded = std::string(first) + ".0";
  FUZZ_CHECK(!tidewell::IsNewerVersion(padded, first) && !tidewell::IsNewerVersion(first, padded));
  FUZZ_CHECK(!(tidewell::IsNewerVersion(first, second) && tidewell::IsNewerVersion(second, first)));

  // A version names exactly one folder level below the SketchUp folder.
  const tidewell::SketchUpLocations locations(std::filesystem::path("/roaming"), std::nullopt);
  if (const auto folder = locations.RoamingDataFolder(first)) {
    const auto relative = folder->lexically_normal().lexically_relative("/roaming/SketchUp");
    FUZZ_CHECK(std::distance(relative.begin(), relative.end()) == 2);
    FUZZ_CHECK(*relative.begin() != ".." && *relative.begin() != ".");
    FUZZ_CHECK(folder->parent_path().parent_path() == "/roaming/SketchUp");
  }
  return 0;
}
