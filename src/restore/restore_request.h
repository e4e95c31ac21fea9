// What a restore is asked to do, and the services it works through.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "base/progress.h"
#include "environment/carried_parts.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

struct RestoreRequest {
  std::filesystem::path archive;
  std::string version;  // the target SketchUp version
  PartSelection parts;
  // Told how many of the archive's files are written and of how many
  // bytes; may be null.
  ProgressListener* progress = nullptr;
  // Trees restored only in part, by their archive prefix ("Plugins"): the
  // names of the items to take (see item_choice.h). A tree not named here is
  // restored whole; one named with no items is left alone.
  std::map<std::string, std::set<std::string>, std::less<>> chosen_items = {};
  // What must still be deleted once the restore committed (history off, the
  // oldest history entry) is left for DeleteLeftBehind, which the caller
  // runs after showing the answer; otherwise it is deleted before.
  bool delete_after_answer = false;
};

// Every write, move and deletion goes through `file_system`, every program
// start through `process_runner`, so tests can make them fail.
struct RestoreServices {
  FileSystem& file_system;
  ProcessRunner& process_runner;
  std::string vendor_base_url;  // https, no trailing "/"
};

}  // namespace tidewell
