#include "update/vendor_server.h"
#include "base/path_text.h"

namespace tidewell {
namespace {

std::string Address(std::string_view base_url, std::string_view path) {
  return std::string(base_url) + std::string(path);
}

}  // namespace

std::vector<std::string> VersionDescriptionTransfer(std::string_view base_url,
                                                    const std::filesystem::path& target) {
  return {"curl", "-sL", "-m", "3", "-o", PathToUtf8(target),
          Address(base_url, kVersionDescriptionPath)};
}

std::vector<std::string> ExtensionPackageTransfer(std::string_view base_url,
                                                  const std::filesystem::path& target) {
  // The package is code that SketchUp will run: a redirect must not be able
  // to move its download off https.
  return {"curl", "--proto-redir", "=https", "-sL", "-m", "60", "-o", PathToUtf8(target),
          Address(base_url, kExtensionPackagePath)};
}

std::vector<std::string> ArchiveIconTransfer(std::string_view base_url,
                                             const std::filesystem::path& target) {
  // Without --fail an error page would be saved as the icon.
  return {"curl", "--fail", "-sL", "-o", PathToUtf8(target), Address(base_url, kArchiveIconPath)};
}

std::vector<std::string> NewExecutableTransfer(std::string_view address,
                                               const std::filesystem::path& target) {
  return {"curl", "--proto", "=https", "--fail", "-sL", "-o", PathToUtf8(target),
          std::string(address)};
}

Status RunTransfer(ProcessRunner& runner, const std::vector<std::string>& command_line) {
  auto finished = runner.Run(command_line);
  if (!finished.ok()) return finished.error();
  if (finished->exit_code != 0) {
    return Error{"curl exited with code " + std::to_string(finished->exit_code)};
  }
  return Status::Ok();
}

}  // namespace tidewell
