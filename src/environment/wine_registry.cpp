#include "environment/wine_registry.h"

#include <vector>

#include "base/unicode_text.h"

namespace tidewell {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// C's letter escapes, as Wine writes control characters.
constexpr std::string_view kLetterEscapes = "abefnrtv";
constexpr std::u16string_view kLetterEscapeValues = u"\a\b\x1B\f\n\r\t\v";

// Reads a string that runs from `at` up to the unescaped `end` character and
// answers the position after it, or nothing when the line ends first.
std::optional<std::size_t> ReadEscapedText(std::string_view line, std::size_t at, char end,
                                           std::u16string& out) {
  while (at < line.size()) {
    const char c = line[at];
    if (c == end) return at + 1;
    if (c != '\\') {
      char32_t code_point = 0;
      const std::size_t length = DecodeUtf8(line, at, code_point);
      AppendUtf16(out, length == 0 ? U'\uFFFD' : code_point);
      at += length == 0 ? 1 : length;
      continue;
    }
    if (++at == line.size()) return std::nullopt;
    const char escaped = line[at++];
    if (const auto letter = kLetterEscapes.find(escaped); letter != std::string_view::npos) {
      out.push_back(kLetterEscapeValues[letter]);
    } else if (escaped == 'x') {  // up to four hex digits: one UTF-16 code unit
      char16_t unit = 0;
      int digits = 0;
      for (; digits < 4 && at < line.size() && HexDigit(line[at]) >= 0; ++digits, ++at) {
        unit = static_cast<char16_t>(unit * 16 + HexDigit(line[at]));
      }
      out.push_back(digits == 0 ? u'x' : unit);
    } else if (escaped >= '0' && escaped <= '7') {  // up to three octal digits
      char16_t unit = static_cast<char16_t>(escaped - '0');
      for (int digits = 1; digits < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7';
           ++digits, ++at) {
        unit = static_cast<char16_t>(unit * 8 + (line[at] - '0'));
      }
      out.push_back(unit);
    } else {  // \\, \" and \] stand for the character itself, as any other does
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(escaped)));
    }
  }
  return std::nullopt;
}

// hex(N): data, "xx,xx,..." as UTF-16LE; the terminating NULs are dropped.
std::optional<std::u16string> DecodeUtf16Hex(std::string_view data) {
  std::vector<unsigned char> bytes;
  int high = -1;
  for (const char c : data) {
    if (c == ',' || c == ' ' || c == '\t') {
      if (high >= 0) return std::nullopt;  // a lone digit
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<unsigned char>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0 || bytes.size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  return units;
}

// The value after "=": a string of any type, or nothing for other types.
std::optional<std::u16string> ReadStringValue(std::string_view value) {
  std::u16string text;
  if (value.starts_with('"')) {
    if (!ReadEscapedText(value, 1, '"', text)) return std::nullopt;
    return text;
  }
  if (value.starts_with("str(")) {
    const auto quote = value.find(":\"");
    if (quote == std::string_view::npos || !ReadEscapedText(value, quote + 2, '"', text)) {
      return std::nullopt;
    }
    return text;
  }
  // REG_SZ (1) and REG_EXPAND_SZ (2) written as bytes.
  for (const std::string_view typed : {"hex(1):", "hex(2):"}) {
    if (value.starts_with(typed)) return DecodeUtf16Hex(value.substr(typed.size()));
  }
  return std::nullopt;
}

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The next line of `text` from `at` (without its line break), advancing `at`.
std::string_view NextLine(std::string_view text, std::size_t& at) {
  const std::size_t end = std::min(text.find('\n', at), text.size());
  const std::string_view line = TrimRight(text.substr(at, end - at));
  at = end + 1;
  return line;
}

}  // namespace

std::optional<std::string> FindRegistryString(std::string_view registry_text, std::string_view key,
                                              std::string_view name) {
  const std::string wanted_key = ToAsciiLower(key);
  const std::string wanted_name = ToAsciiLower(name);
  std::optional<std::string> found;
  bool in_key = false;
  for (std::size_t at = 0; at < registry_text.size();) {
    const std::string_view line = TrimLeft(NextLine(registry_text, at));
    if (line.starts_with('[')) {
      std::u16string section;
      in_key = ReadEscapedText(line, 1, ']', section) &&
               ToAsciiLower(Utf16ToUtf8(section)) == wanted_key;
      continue;
    }
    if (!in_key || !line.starts_with('"')) continue;
    std::u16string value_name;
    const auto after_name = ReadEscapedText(line, 1, '"', value_name);
    if (!after_name || ToAsciiLower(Utf16ToUtf8(value_name)) != wanted_name) continue;
    std::string_view value = TrimLeft(line.substr(*after_name));
    if (!value.starts_with('=')) continue;
    std::string joined(TrimLeft(value.substr(1)));
    // Long hex data goes on over lines that end with "\".
    while (joined.starts_with("hex") && joined.ends_with('\\') && at < registry_text.size()) {
      joined.pop_back();
      joined += TrimLeft(NextLine(registry_text, at));
    }
    const auto text = ReadStringValue(joined);
    found = text ? std::optional(Utf16ToUtf8(*text)) : std::nullopt;
  }
  return found;
}

}  // namespace tidewell
