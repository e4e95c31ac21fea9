// The command bridge: the named commands the page may call, how their
// arguments are decoded, on which thread they run, and how every outcome
// becomes exactly one answer.
//
// This file knows no toolkit: both window programs (through
// shell/bridge_engine.h) and tidewell-cli dispatch through the same table. Each subsystem lists its commands in its own
// *_commands.cpp; AllCommands() joins them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_config.h"
#include "base/json.h"
#include "base/progress.h"
#include "base/result.h"
#include "environment/sketchup_locations.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace tidewell {

// Where a command runs in the window program: quick ones on the window's
// thread, long ones as background tasks that answer when they end.
enum class CommandThread { kWindow, kBackground };

enum class ArgumentType {
  kString,
  kPath,  // a string naming a file; a NUL byte in it is refused, as it would cut the path short
  kBool,
  kCount,  // a whole number >= 0, held as an unsigned 64-bit integer
  kNameLists,  // an object whose every member is an array of strings
};

struct ArgumentSyntax {
  std::string_view key;
  ArgumentType type;
  // An optional key may be missing; when present it must have the type.
  bool optional = false;
};

// Arguments after decoding; every required key of the command's list is
// present with the declared type.
class CommandArguments {
 public:
  // Whether an optional key was given.
  bool Has(std::string_view key) const;
  const std::string& String(std::string_view key) const;
  bool Bool(std::string_view key) const;
  std::uint64_t Count(std::string_view key) const;
  std::map<std::string, std::set<std::string>, std::less<>> NameLists(std::string_view key) const;

 private:
  friend class ArgumentDecoder;
  std::map<std::string, Json, std::less<>> values_;
};

// Flushes standard output and ends the process at once: no window is closed,
// no running command waited for.
[[noreturn]] void EndProcessAtOnce(int exit_code);

// What a command may use besides its arguments. Tests replace the services.
struct CommandContext {
  // The process's command line, program first, as get_cli_args answers it.
  std::vector<std::string> command_line;
  FileSystem* file_system = &RealFileSystem();
  ProcessRunner* process_runner = &RealProcessRunner();
  // Finds where SketchUp keeps its data, read through the given file system.
  // A command asks once (Locations()) and works on that one answer
  // throughout; tests, or a server for other users, hand in their own.
  std::function<SketchUpLocations(FileSystem&)> find_locations = SketchUpLocations::FromEnvironment;
  // The vendor download server's base address (a build setting).
  std::string vendor_base_url = std::string(app_config::kVendorBaseUrl);
  // Ends the process with the exit code, without answering the call (the
  // update installation's last step). Tests record the call instead.
  std::function<void(int exit_code)> end_process = EndProcessAtOnce;
  // Told how far a backup or a restore got, on the thread the command runs
  // on; null when nobody watches.
  ProgressListener* progress = nullptr;
  // Work a command leaves for after its answer has gone out (a restore's
  // deletions), run by whoever answered, on the command's thread. The
  // command sets it; empty when there is none.
  std::function<void()> after_answer = {};

  SketchUpLocations Locations() const { return find_locations(*file_system); }
};

using CommandHandler = Result<Json> (*)(const CommandArguments&, CommandContext&);

struct Command {
  std::string_view name;
  std::vector<ArgumentSyntax> arguments;  // in decoding order
  CommandThread thread;
  CommandHandler run;
};

// One answer per call: the result value, or the error text as a JSON string.
struct CommandAnswer {
  bool ok = false;
  Json value;
};

// The whole table. Names are unique and matched exactly.
std::span<const Command> AllCommands();

// nullptr when no command has that name.
const Command* FindCommand(std::string_view name);

// Decodes `arguments` in the command's order (the first missing or ill-typed
// key fails the call and nothing runs), runs the command on the calling
// thread and turns every outcome, exceptions included, into an answer.
CommandAnswer RunCommand(const Command& command, const Json& arguments, CommandContext& context);

// FindCommand followed by RunCommand; an unknown name is answered as such.
CommandAnswer Dispatch(std::string_view name, const Json& arguments, CommandContext& context);

// The subsystems' parts of the table.
std::vector<Command> AppCommands();
std::vector<Command> BackupCommands();
std::vector<Command> EnvironmentCommands();
std::vector<Command> HistoryCommands();
std::vector<Command> IntegrationCommands();
std::vector<Command> RestoreCommands();
std::vector<Command> UpdateCommands();

}  // namespace tidewell
