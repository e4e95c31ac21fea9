/*
 * Groups the relative paths of a plugins folder into extension items and reads a display name,
 * version and creator from loader text without running it. TakeExtensionInventory merges paths by
 * top-level name, then asks the caller's loader_text for each loader not marked encrypted.
 * ReadLoaderRegistration limits that text, Tokens splits it, and RegistrationReader matches token
 * patterns in two passes, constants before registration. A value is taken only from a literal
 * string or a constant holding one; computed values stay unset and become null in
 * ExtensionItemJson.
 */
#include "environment/extension_inventory.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "base/unicode_text.h"
#include "environment/builtin_extensions.h"

namespace tidewell {
namespace {

// A shown value longer than this is cut: a name or version, not a text.
constexpr std::size_t kMaxValueSize = 200;

struct Token {
  enum Kind { kName, kString, kOther } kind;
  std::string text;    // a name ("Module::NAME"), a string's value, or the character(s)
  bool literal = true; // for a string: no interpolation, closed
  bool starts_line = false;  // a statement may end before it
};

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNamePart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Ruby's text read far enough to find literal assignments and calls: names
// (with their "::" paths), quoted strings and single characters; comments and
// =begin/=end blocks are passed over. One pass, so any text ends in time.
std::vector<Token> Tokens(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t at = 0;
  bool new_line = false;
  const auto add = [&](Token token) {
    token.starts_line = new_line;
    new_line = false;
    tokens.push_back(std::move(token));
  };
  const auto at_line_start = [&] { return at == 0 || text[at - 1] == '\n'; };
  while (at < text.size()) {
    const char c = text[at];
    if (c == '#') {
      // Stops at the line break, not after it, so the whitespace branch still records it for
      // starts_line. Without a break, min turns npos into the end of the text.
      at = std::min(text.size(), text.find('\n', at));
    } else if (c == '=' && at_line_start() && text.substr(at).starts_with("=begin")) {
      const std::size_t end = text.find("\n=end", at);
      at = end == std::string_view::npos ? text.size() : end + 5;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      new_line = new_line || c == '\n';
      ++at;
    } else if (c == '"' || c == '\'') {
      Token token{Token::kString, ""};
      for (++at; at < text.size() && text[at] != c; ++at) {
        char next = text[at];
        if (next == '\\' && at + 1 < text.size()) {
          next = text[++at];
          // Single quotes keep a backslash unless it stands before a single quote or another
          // backslash: 'a\b' stays a\b, 'it\'s' becomes it's. In double quotes \n and \t are
          // translated and other escapes lose only the backslash.
          if (c == '\'' && next != '\'' && next != '\\') token.text += '\\';
          if (c == '"' && next == 'n') next = '\n';
          if (c == '"' && next == 't') next = '\t';
        } else if (c == '"' && next == '#' && at + 1 < text.size() && text[at + 1] == '{') {
          // Reached only for an unescaped "#{", so "v#{X}" yields no value while "\#{X}" stays
          // literal.
          token.literal = false;
        }
        token.text += next;
      }
      if (at >= text.size()) token.literal = false;  // never closed: no value
      ++at;  // the closing quote
      add(std::move(token));
    } else if (IsNameStart(c)) {
      const std::size_t start = at;
      while (at < text.size()) {
        while (at < text.size() && IsNamePart(text[at])) ++at;
        // A "::" is joined only when a name follows, so "A::B" is one token. The length test comes
        // before text[at + 2], which would otherwise read past the end.
        if (text.substr(at, 2) != "::" || at + 2 >= text.size() || !IsNameStart(text[at + 2])) break;
        at += 2;
      }
      add({Token::kName, std::string(text.substr(start, at - start))});
    } else {
      // "==" is no assignment.
      const std::size_t size = text.substr(at, 2) == "==" ? 2 : 1;
      add({Token::kOther, std::string(text.substr(at, size))});
      at += size;
    }
  }
  return tokens;
}

std::string LastSegment(const std::string& name) {
  const std::size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string Shown(std::string value) {
  // The cut counts bytes and may split a UTF-8 character, so invalid bytes are replaced after it,
  // not before.
  if (value.size() > kMaxValueSize) value.resize(kMaxValueSize);
  return ReplaceInvalidUtf8(value);
}

class RegistrationReader {
 public:
  explicit RegistrationReader(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  LoaderRegistration Read() {
    // Constants first: a loader may assign them below the registration.
    for (std::size_t i = 0; i + 2 < tokens_.size(); ++i) {
      // Takes NAME = "text" only where the name's last segment starts with a capital and the
      // string stands alone; VERSION = "1" + BUILD is passed over.
      if (tokens_[i].kind == Token::kName && Is(i + 1, "=") && tokens_[i + 2].kind == Token::kString &&
          tokens_[i + 2].literal && EndsValue(i + 3) &&
          std::isupper(static_cast<unsigned char>(LastSegment(tokens_[i].text)[0]))) {
        // Keyed by the last segment, so ValueAt finds MyTool::VERSION as VERSION. When a name
        // comes twice, emplace keeps the first assignment.
        constants_.emplace(LastSegment(tokens_[i].text), tokens_[i + 2].text);
      }
    }
    LoaderRegistration registration;
    for (std::size_t i = 0; i + 1 < tokens_.size(); ++i) {
      // Fits a call with or without parentheses. The name stays unset when ValueAt finds nothing,
      // so a later call can still supply it.
      if (tokens_[i].kind == Token::kName && LastSegment(tokens_[i].text) == "SketchupExtension" &&
          Is(i + 1, ".") && IsName(i + 2, "new") && !registration.display_name) {
        registration.display_name = ValueAt(Is(i + 3, "(") ? i + 4 : i + 3);
      }
      // For ext.version = VERSION, token i is the dot, i + 1 is version, i + 2 the equals sign and
      // i + 3 the value. The receiver is not checked.
      if (Is(i, ".") && Is(i + 2, "=")) {
        if (IsName(i + 1, "version") && !registration.version) registration.version = ValueAt(i + 3);
        if (IsName(i + 1, "creator") && !registration.creator) registration.creator = ValueAt(i + 3);
      }
    }
    return registration;
  }

 private:
  // An index past the end answers false, which lets callers look ahead without a bounds test of
  // their own.
  bool Is(std::size_t i, std::string_view text) const {
    return i < tokens_.size() && tokens_[i].kind == Token::kOther && tokens_[i].text == text;
  }
  bool IsName(std::size_t i, std::string_view name) const {
    return i < tokens_.size() && tokens_[i].kind == Token::kName && tokens_[i].text == name;
  }
  // Whether the value before token `i` stands alone: what follows ends the
  // statement or the argument (or only freezes the string).
  bool EndsValue(std::size_t i) const {
    return i >= tokens_.size() || tokens_[i].starts_line || Is(i, ",") || Is(i, ")") ||
           Is(i, ";") || (Is(i, ".") && IsName(i + 1, "freeze"));
  }
  // A literal, or a constant holding one, standing alone as the argument.
  std::optional<std::string> ValueAt(std::size_t i) const {
    if (i >= tokens_.size()) return std::nullopt;
    const Token& token = tokens_[i];
    // Tested for strings and names alike: in "a" + b or LH["Title"] the first token is only a
    // piece of the value and must not pass for the whole.
    if (!EndsValue(i + 1)) return std::nullopt;
    if (token.kind == Token::kString) {
      return token.literal ? std::optional(Shown(token.text)) : std::nullopt;
    }
    if (token.kind == Token::kName) {
      const auto constant = constants_.find(LastSegment(token.text));
      if (constant != constants_.end()) return Shown(constant->second);
    }
    return std::nullopt;
  }

  std::vector<Token> tokens_;
  std::map<std::string, std::string> constants_;
};

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> suffixes) {
  const std::string lowered = Lowered(name);
  return std::any_of(suffixes.begin(), suffixes.end(),
                     [&](std::string_view suffix) { return lowered.ends_with(suffix); });
}

// "2.7", "3.2": the folders compiled extensions keep one build per Ruby in.
bool IsRubyVersionFolder(std::string_view name) {
  // Needs exactly one dot, with digits on both sides: "3.2" passes; ".2", "3.", "3.2.1" and "x64"
  // do not.
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot + 1 == name.size()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return c == '.' || std::isdigit(static_cast<unsigned char>(c));
  }) && name.find('.', dot + 1) == std::string_view::npos;
}

}  // namespace

LoaderRegistration ReadLoaderRegistration(std::string_view loader_text) {
  // A string cut through by the size limit counts as unclosed and gives no value.
  return RegistrationReader(Tokens(loader_text.substr(0, kMaxLoaderTextSize))).Read();
}

// Strips the loader suffix so that my_tool.rb and the folder my_tool share one item. "Other.RBE"
// gives "Other", while a folder called "x.rb" keeps its whole name.
std::string ExtensionItemName(std::string_view top_level_name, bool is_folder) {
  if (is_folder || !EndsWithAny(top_level_name, {".rb", ".rbe", ".rbs"})) {
    return std::string(top_level_name);
  }
  return std::string(top_level_name.substr(0, top_level_name.rfind('.')));
}

std::vector<ExtensionItem> TakeExtensionInventory(
    std::span<const std::string> relative_paths,
    const std::function<std::optional<std::string>(const std::string& loader)>& loader_text) {
  // Ordered by name, so the inventory comes out sorted whatever the order of the paths.
  std::map<std::string, ExtensionItem> items;
  const auto item = [&](const std::string& name) -> ExtensionItem& {
    ExtensionItem& found = items[name];
    found.name = name;
    return found;
  };
  for (const std::string& path : relative_paths) {
    const std::size_t slash = path.find('/');
    const std::string top = path.substr(0, slash);
    if (top.empty()) continue;
    if (slash == std::string::npos) {
      ExtensionItem& found = item(ExtensionItemName(top, false));
      // A differing name means a loader suffix was stripped. A plain file such as readme.txt still
      // becomes an item, without a loader.
      if (found.name != top) {
        found.loader = top;
        found.encrypted = EndsWithAny(top, {".rbe", ".rbs"});
      }
      continue;
    }
    ExtensionItem& folder = item(top);
    if (!EndsWithAny(path, {".so", ".bundle", ".dll"})) continue;
    folder.compiled = true;
    // The version folders on the way to the compiled file.
    std::string_view rest = std::string_view(path).substr(slash + 1);
    // Looks at folders only, as the loop ends once no slash is left: for "my_tool/bin/3.2/core.so"
    // it tests "bin" and "3.2" and leaves "core.so" alone.
    for (std::size_t next; (next = rest.find('/')) != std::string_view::npos; rest.remove_prefix(next + 1)) {
      const std::string_view component = rest.substr(0, next);
      if (IsRubyVersionFolder(component) &&
          std::find(folder.ruby_versions.begin(), folder.ruby_versions.end(), component) ==
              folder.ruby_versions.end()) {
        folder.ruby_versions.emplace_back(component);
      }
    }
  }

  std::vector<ExtensionItem> inventory;
  for (auto& [name, found] : items) {
    // Judged by the loader's full file name when there is one, otherwise by the item's name. It
    // has to come before the move below, which gives found's contents away.
    found.built_in = IsBuiltInExtensionName(found.loader.value_or(name));
    if (found.loader && !found.encrypted) {
      if (auto text = loader_text(*found.loader)) found.registration = ReadLoaderRegistration(*text);
    }
    std::sort(found.ruby_versions.begin(), found.ruby_versions.end());
    inventory.push_back(std::move(found));
  }
  return inventory;
}

Json ExtensionItemJson(const ExtensionItem& item) {
  // Missing values become null rather than being left out, so every item has the same keys.
  const auto or_null = [](const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
  };
  return {{"name", item.name},
          {"loader", or_null(item.loader)},
          {"display_name", or_null(item.registration.display_name)},
          {"version", or_null(item.registration.version)},
          {"creator", or_null(item.registration.creator)},
          {"encrypted", item.encrypted},
          {"compiled", item.compiled},
          {"ruby_versions", item.ruby_versions}};
}

}  // namespace tidewell
