// Commands of the desktop integration: binding the program to backup
// archives, checking the binding and undoing it.
#include "integration/file_association.h"
#include "shell/command_table.h"
#include "update/window_program.h"

namespace tidewell {
namespace {

// Binds the window program, not the executable that happens to run the command, which may be the
// command line tool.
Result<Json> BindQvlExtension(const CommandArguments&, CommandContext& context) {
  auto desktop = CurrentUserDesktop(*context.file_system, *context.process_runner);
  const auto answer =
      BindArchiveType(WindowProgramPath(), desktop,
                      {*context.file_system, *context.process_runner, context.vendor_base_url});
  if (!answer.ok()) return answer.error();
  return Json(*answer);
}

// The desktop is made anew for each call, so nothing is remembered here between binding, checking
// and unbinding.
Result<Json> CheckQvlExtensionBinding(const CommandArguments&, CommandContext& context) {
  auto desktop = CurrentUserDesktop(*context.file_system, *context.process_runner);
  return Json(IsArchiveTypeBound(desktop));
}

// Has no error path of its own: whatever UnbindArchiveType reports becomes the answer.
Result<Json> UnbindQvlExtension(const CommandArguments&, CommandContext& context) {
  auto desktop = CurrentUserDesktop(*context.file_system, *context.process_runner);
  return Json(UnbindArchiveType(desktop));
}

}  // namespace

// Only the binding runs in the background; the other two are declared for the window thread.
std::vector<Command> IntegrationCommands() {
  return {
      {"bind_qvl_extension", {}, CommandThread::kBackground, BindQvlExtension},
      {"check_qvl_extension_binding", {}, CommandThread::kWindow, CheckQvlExtensionBinding},
      {"unbind_qvl_extension", {}, CommandThread::kWindow, UnbindQvlExtension},
  };
}

}  // namespace tidewell
