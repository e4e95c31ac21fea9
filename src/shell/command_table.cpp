/*
 * Turns a command name and a JSON object of arguments into one answer. The subsystems' command
 * lists are joined into a single table on first use; Dispatch finds the name there, and RunCommand
 * decodes the arguments by the command's declared list, calls its handler and turns errors and
 * exceptions into error texts. The typed getters of CommandArguments do no checking of their own
 * and rely on that decoding. RunCommand leaves after_answer in the context for its caller, whereas
 * Dispatch runs it itself.
 */
#include "shell/command_table.h"

#include <algorithm>

#include "shell/bridge_protocol.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <utility>

namespace tidewell {

// Fills CommandArguments, whose values only this friend can set. It walks the declared list rather
// than the given object, so undeclared members are ignored and the first bad key in declared order
// decides the error.
class ArgumentDecoder {
 public:
  static Result<CommandArguments> Decode(const Command& command, const Json& arguments) {
    // Without this check a command that declares no arguments would accept an array or null.
    if (!arguments.is_object()) {
      return Error{"命令 " + std::string(command.name) + " 的参数必须是 JSON 对象"};
    }
    CommandArguments decoded;
    for (const ArgumentSyntax& argument : command.arguments) {
      const std::string key(argument.key);
      const auto found = arguments.find(key);
      if (found == arguments.end()) {
        // The key stays out of the decoded values, so a handler must ask Has() before reading an
        // optional argument.
        if (argument.optional) continue;
        return Error{"命令 " + std::string(command.name) + " 缺少参数 " + key};
      }
      // A member that is present but null is not treated as absent; it fails here as a type error,
      // even for an optional key.
      auto value = Convert(*found, argument.type);
      if (!value.ok()) {
        return Error{"命令 " + std::string(command.name) + " 的参数 " + key + " 类型错误: " +
                     value.message()};
      }
      decoded.values_.emplace(key, std::move(*value));
    }
    return decoded;
  }

 private:
  static Result<Json> Convert(const Json& value, ArgumentType type) {
    switch (type) {
      case ArgumentType::kString:
        if (value.is_string()) return value;
        return Error{"应为字符串"};
      case ArgumentType::kPath:
        if (!value.is_string()) return Error{"应为字符串"};
        // A std::string keeps bytes after a NUL, so the search sees one that a C string would end
        // at.
        if (value.get_ref<const std::string&>().find('\0') != std::string::npos) {
          return Error{kNulInPathText};
        }
        return value;
      case ArgumentType::kBool:
        if (value.is_boolean()) return value;
        return Error{"应为布尔值"};
      case ArgumentType::kCount:
        if (value.is_number_unsigned()) return value;
        // The parser stores numbers without a minus sign as unsigned; signed ones at or above zero
        // come from Json values built in code, such as Json(3). They are converted so that Count()
        // finds one representation.
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
          return Json(static_cast<std::uint64_t>(value.get<std::int64_t>()));
        }
        // JSON has one number type; 3.0 is still the whole number 3.
        if (value.is_number_float()) {
          const double number = value.get<double>();
          // The bound is 2^64 and excluded, because converting a double outside the target's range
          // is undefined. NaN fails the comparisons and 2.5 fails the trunc test.
          if (number >= 0 && number < 18446744073709551616.0 && std::trunc(number) == number) {
            return Json(static_cast<std::uint64_t>(number));
          }
        }
        return Error{"应为非负整数"};
      case ArgumentType::kNameLists:
        if (!value.is_object()) return Error{"应为对象，每个成员是字符串数组"};
        for (const auto& [name, list] : value.items()) {
          if (!list.is_array() ||
              !std::all_of(list.begin(), list.end(), [](const Json& item) { return item.is_string(); })) {
            return Error{"成员 " + name + " 应为字符串数组"};
          }
        }
        return value;
    }
    // Every case above returns, so only a type without a case of its own gets here.
    return Error{"未知类型"};
  }
};

void EndProcessAtOnce(int exit_code) {
  // _Exit runs no destructors or exit handlers, so buffered output must be pushed out first:
  // std::cout, then all C output streams.
  std::cout.flush();
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

bool CommandArguments::Has(std::string_view key) const { return values_.contains(key); }

// The key must be present, since the lookup is not checked. The reference points into this object
// and must not outlive it.
const std::string& CommandArguments::String(std::string_view key) const {
  return values_.find(key)->second.get_ref<const std::string&>();
}

bool CommandArguments::Bool(std::string_view key) const {
  return values_.find(key)->second.get<bool>();
}

std::uint64_t CommandArguments::Count(std::string_view key) const {
  return values_.find(key)->second.get<std::uint64_t>();
}

std::map<std::string, std::set<std::string>, std::less<>> CommandArguments::NameLists(
    std::string_view key) const {
  std::map<std::string, std::set<std::string>, std::less<>> lists;
  for (const auto& [name, list] : values_.find(key)->second.items()) {
    // Creates the entry even when the list is empty: {"a":["x","x"],"b":[]} gives a with one name
    // and b with none.
    std::set<std::string>& names = lists[name];
    for (const Json& item : list) names.insert(item.get<std::string>());
  }
  return lists;
}

std::span<const Command> AllCommands() {
  // Built once, on the first call, and not changed afterwards, so pointers handed out by
  // FindCommand stay valid while the program runs.
  static const std::vector<Command> table = [] {
    std::vector<Command> commands;
    for (auto part : {AppCommands, EnvironmentCommands, BackupCommands, RestoreCommands,
                      HistoryCommands, IntegrationCommands, UpdateCommands}) {
      for (Command& command : part()) commands.push_back(std::move(command));
    }
    return commands;
  }();
  return table;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : AllCommands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Decoding and the handler both run inside the try block, so an exception from either becomes an
// error answer. A caller using this directly must run context.after_answer itself once the answer
// has gone out.
CommandAnswer RunCommand(const Command& command, const Json& arguments, CommandContext& context) {
  try {
    auto decoded = ArgumentDecoder::Decode(command, arguments);
    if (!decoded.ok()) return {false, decoded.message()};
    auto result = command.run(*decoded, context);
    if (!result.ok()) return {false, result.message()};
    return {true, std::move(*result)};
  } catch (const std::exception& error) {
    return {false, std::string("内部错误: ") + error.what()};
  } catch (...) {
    return {false, "内部错误"};
  }
}

// after_answer is emptied before it is called, so a context used for a second command does not
// repeat the first one's work.
CommandAnswer Dispatch(std::string_view name, const Json& arguments, CommandContext& context) {
  const Command* command = FindCommand(name);
  if (command == nullptr) return {false, "未知命令: " + std::string(name)};
  CommandAnswer answer = RunCommand(*command, arguments, context);
  // Whoever dispatches answers at once: what the command left for after
  // its answer runs now.
  if (auto after = std::exchange(context.after_answer, nullptr)) after();
  return answer;
}

}  // namespace tidewell
