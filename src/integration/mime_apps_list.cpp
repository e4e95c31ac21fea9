/*
 * Reads and edits the text of mimeapps.list in memory, without touching any file. ForEachLine is
 * the shared walk: it splits the text, tracks whether a line lies in the default group and passes
 * both to a callback, where IsTypeLine picks out the lines of one MIME type. Lines, keys and
 * values are views into the caller's text, while the results are owned copies. Lines that are not
 * edited are copied along with their own line end, which keeps LF and CR LF files as they were.
 */
#include "integration/mime_apps_list.h"

#include <algorithm>
#include <optional>

namespace tidewell {
namespace {

// Joining `text` and `end` of all lines in order gives the input back exactly; the editing
// functions depend on that.
struct Line {
  std::string_view text;  // without its line end
  std::string_view end;   // "\n", "\r\n" or "" for a last line without one
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  // "a\r\nb" gives {"a", "\r\n"} and {"b", ""}. A final line feed starts no further empty line,
  // and empty text gives no lines at all.
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    if (feed == std::string_view::npos) {
      lines.push_back({text, {}});
      break;
    }
    // `feed > 0` guards the look back when the line is empty. A carriage return that is not
    // directly before the line feed stays part of the text.
    const std::size_t end = feed > 0 && text[feed - 1] == '\r' ? feed - 1 : feed;
    lines.push_back({text.substr(0, end), text.substr(end, feed + 1 - end)});
    text.remove_prefix(feed + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Without this, a line of blanks would call substr with npos, which throws.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<std::string_view> GroupName(std::string_view line) {
  line = Trim(line);
  // The size check keeps a lone "[" from serving as both brackets.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

struct Entry {
  std::string_view key;
  std::string_view value;
};

std::optional<Entry> KeyAndValue(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == '#') return std::nullopt;
  const std::size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Entry{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// Empty items are skipped and blanks trimmed: "a.desktop; b.desktop ;;" gives two items. A last
// item without a semicolon counts as well.
std::vector<std::string> ListItems(std::string_view value) {
  std::vector<std::string> items;
  for (;;) {
    const std::size_t semicolon = value.find(';');
    const std::string_view item = Trim(value.substr(0, semicolon));
    if (!item.empty()) items.emplace_back(item);
    if (semicolon == std::string_view::npos) return items;
    value.remove_prefix(semicolon + 1);
  }
}

std::string ListLine(std::string_view mime_type, const std::vector<std::string>& items) {
  std::string line = std::string(mime_type) + "=";
  for (const std::string& item : items) line += item + ";";
  return line;
}

// Calls `visit(line, in_default_group)` for every line, in order.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  bool in_group = false;
  for (const Line& line : SplitLines(text)) {
    // The state changes before the visit, so a header line is already seen as part of the group it
    // opens. WithDefaultApplication needs this to find the header.
    if (const auto group = GroupName(line.text)) in_group = *group == kDefaultApplicationsGroup;
    visit(line, in_group);
  }
}

bool IsTypeLine(const Line& line, bool in_group, std::string_view mime_type) {
  if (!in_group) return false;
  const auto entry = KeyAndValue(line.text);
  return entry && entry->key == mime_type;
}

}  // namespace

std::vector<std::string> DefaultApplications(std::string_view text, std::string_view mime_type) {
  // The optional tells "no line yet" from "a line listing nothing": a first line with an empty
  // list still wins over later ones.
  std::optional<std::vector<std::string>> applications;
  ForEachLine(text, [&](const Line& line, bool in_group) {
    if (!applications && IsTypeLine(line, in_group, mime_type)) {
      applications = ListItems(KeyAndValue(line.text)->value);
    }
  });
  return applications.value_or(std::vector<std::string>());
}

std::string WithDefaultApplication(std::string_view text, std::string_view mime_type,
                                   std::string_view desktop_id) {
  // A separate first pass is needed because the merged line is written where the first type line
  // stood, before later ones are reached. With "ark" on one line and "old;ark" on another, the
  // result is ours, ark, old.
  std::vector<std::string> handlers = {std::string(desktop_id)};
  ForEachLine(text, [&](const Line& line, bool in_group) {
    if (!IsTypeLine(line, in_group, mime_type)) return;
    for (std::string& item : ListItems(KeyAndValue(line.text)->value)) {
      if (std::find(handlers.begin(), handlers.end(), item) == handlers.end()) {
        handlers.push_back(std::move(item));
      }
    }
  });
  const std::string type_line = ListLine(mime_type, handlers);

  std::string edited;
  std::optional<std::size_t> group_start;  // just after the group's first header
  bool written = false;
  ForEachLine(text, [&](const Line& line, bool in_group) {
    const std::string_view end = line.end.empty() ? "\n" : line.end;
    if (IsTypeLine(line, in_group, mime_type)) {
      if (!written) edited += type_line + std::string(end);
      written = true;
      return;
    }
    edited += line.text;
    // A header that ends the file gets a line feed here, so that text inserted at `group_start`
    // begins on its own line. It is an offset, which stays valid while `edited` grows.
    if (in_group && !group_start && GroupName(line.text)) {
      edited += end;
      group_start = edited.size();
    } else {
      edited += line.end;
    }
  });
  if (written) return edited;
  // Only after the whole walk is it certain that the group holds no line for the type.
  if (group_start) return edited.insert(*group_start, type_line + "\n");
  // Ends an unfinished last line first, then adds a blank line before the new group. Empty text
  // gets neither and starts with the header.
  if (!edited.empty() && !edited.ends_with('\n')) edited += "\n";
  if (!edited.empty()) edited += "\n";
  return edited + "[" + std::string(kDefaultApplicationsGroup) + "]\n" + type_line + "\n";
}

std::string WithoutDefaultApplication(std::string_view text, std::string_view mime_type,
                                      std::string_view desktop_id) {
  std::string edited;
  ForEachLine(text, [&](const Line& line, bool in_group) {
    if (IsTypeLine(line, in_group, mime_type)) {
      std::vector<std::string> items = ListItems(KeyAndValue(line.text)->value);
      // A type line that does not name us falls through and is copied as written, blanks included.
      // When ours was the only item, the line goes together with its line end.
      if (std::erase(items, desktop_id) > 0) {
        if (!items.empty()) edited += ListLine(mime_type, items) + std::string(line.end);
        return;
      }
    }
    edited += line.text;
    edited += line.end;
  });
  return edited;
}

}  // namespace tidewell
