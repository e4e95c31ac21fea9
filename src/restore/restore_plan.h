// What a restore will change, computed before it changes anything: the
// folders it replaces and how each is refilled, and the new bytes of each
// preference file it rewrites. RestoreSession::Apply carries a plan out; the
// same plan can be shown without carrying it out.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tidewell {

struct FolderReplacementStep {
  std::filesystem::path target;
  // Writes the new content into the (empty or missing) target folder.
  std::function<Status(const std::filesystem::path& target)> fill;
  // "skp" / "style": items of the old folder without it survive. Empty: the
  // folder is replaced whole.
  std::string kept_extension;
  // Put before the system's text when the old folder cannot be moved aside.
  std::string set_aside_failure;
};

struct FileRewriteStep {
  std::filesystem::path file;
  std::string content;
  std::optional<std::string> previous;  // the bytes read when planning
  std::string failure;                  // put before the system's text
};

struct RestorePlan {
  std::vector<FolderReplacementStep> folders;
  std::vector<FileRewriteStep> files;
};

}  // namespace tidewell
