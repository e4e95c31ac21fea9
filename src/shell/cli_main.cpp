// tidewell-cli: runs one command through the same dispatcher as the window,
// for tests, benchmarks and automation.
//
//   tidewell-cli invoke NAME [ARGS_JSON] [COMMAND_LINE...]
//
// Prints the answer the page would receive as one line of JSON (the result,
// or the error text as a JSON string) and exits 0 on success, 1 on failure.
// Arguments after ARGS_JSON become the command line get_cli_args reports.
#include <future>
#include <iostream>

#include "base/json.h"
#include "platform/local_time.h"
#include "shell/command_table.h"

namespace {

int Usage() {
  std::cerr << "usage: tidewell-cli invoke NAME [ARGS_JSON] [COMMAND_LINE...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tidewell;
  ReadTimeZoneOnce();
  if (argc < 3 || std::string_view(argv[1]) != "invoke") return Usage();

  const std::string name = argv[2];
  Json arguments = Json::object();
  if (argc > 3) {
    auto parsed = ParseJson(argv[3]);
    if (!parsed.ok()) {
      std::cerr << "ARGS_JSON is not valid JSON: " << parsed.message() << "\n";
      return Usage();
    }
    arguments = std::move(*parsed);
  }

  CommandContext context;
  context.command_line.push_back(argv[0]);
  for (int i = 4; i < argc; ++i) context.command_line.push_back(argv[i]);

  CommandAnswer answer;
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    answer = Dispatch(name, arguments, context);
  } else if (command->thread == CommandThread::kBackground) {
    // Background commands run off the main thread, as in the window.
    answer = std::async(std::launch::async, [&] {
               return RunCommand(*command, arguments, context);
             }).get();
  } else {
    answer = RunCommand(*command, arguments, context);
  }
  std::cout << CompactJsonText(answer.value) << std::endl;
  return answer.ok ? 0 : 1;
}
