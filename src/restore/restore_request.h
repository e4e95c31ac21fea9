// What a restore is asked to do, and the services it works through.
#pragma once

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

struct RestoreRequest {
  std::filesystem::path archive;
  std::string version;  // the target SketchUp version
  bool plugins = false;
  bool shortcuts = false;
  bool environment = false;  // templates, styles, application preferences
};

// Every write, move and deletion goes through `file_system`, every program
// start through `process_runner`, so tests can make them fail.
struct RestoreServices {
  FileSystem& file_system;
  ProcessRunner& process_runner;
  std::string vendor_base_url;  // https, no trailing "/"
};

}  // namespace tidewell
