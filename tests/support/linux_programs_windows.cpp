/*
 * Hands program runs to the Unix helper and turns its JSON answer into a result. Process ids have
 * no counterpart here, so starting a program throws and the remaining calls answer false or do
 * nothing.
 */
#include <stdexcept>

#include "support/linux_programs.h"
#include "wine/unix_helper_client.h"

namespace tidewell::testing {

LinuxProgramRun RunLinuxProgram(const std::vector<std::string>& argv) {
  const Result<Json> answer = AskUnixHelper({{"argv", argv}, {"capture", true}});
  if (!answer.ok()) throw std::runtime_error(answer.message());
  const Json& reply = *answer;
  if (reply.contains("error")) throw std::runtime_error(reply["error"].get<std::string>());
  // A reply without an exit code counts as 1, a failure.
  return {reply.value("output", ""), reply.value("exit_code", 1) == 0};
}

int StartLinuxProgram(const std::vector<std::string>& argv) {
  throw std::runtime_error("no Linux programs here: " + argv[0]);
}

bool EndedBySignal(int) { return false; }

void KillLinuxProgram(int) {}

bool RunsAsRoot() { return false; }

}  // namespace tidewell::testing
