/*
 * Both checks lower the case first, but IsSketchUpProcess compares whole image names while
 * TasklistShowsSketchUp searches anywhere in the tool's output.
 */
#include "environment/sketchup_process.h"

#include "base/unicode_text.h"

namespace tidewell {

bool IsSketchUpProcess(const RunningProcess& process) {
  for (const std::string& name : process.image_names) {
    if (ToUnicodeLower(name) == "sketchup.exe") return true;
  }
  return false;
}

bool TasklistShowsSketchUp(std::string_view output) {
  return ToUnicodeLower(ReplaceInvalidUtf8(output)).find("sketchup.exe") != std::string::npos;
}

}  // namespace tidewell
