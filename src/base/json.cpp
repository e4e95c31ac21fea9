#include "base/json.h"

#include <cstdint>

namespace tidewell {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// nlohmann prefixes its messages with "[json.exception.parse_error.101] ";
// the message without it reads better where the page shows it.
std::string ParseErrorText(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (!text.empty() && text.front() == '[') {
    if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Decodes one UTF-8 sequence at `text[i]`; returns its length, or 0 when the
// bytes there are not valid UTF-8. Sets `code_point` on success.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& code_point) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code_point = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code_point = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code_point = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i + k) & 0x3F);
  }
  return length;
}

// Unicode white space (White_Space property): what may stand between a
// trailing comma and the bracket that closes its container.
bool IsUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// True when the first character after `i` that is not white space closes a
// container. A comma followed only by white space to the end is kept.
bool ClosingBracketFollows(std::string_view text, std::size_t i) {
  while (i < text.size()) {
    char32_t c;
    const std::size_t length = DecodeUtf8(text, i, c);
    if (length == 0) return false;
    if (c == '}' || c == ']') return true;
    if (!IsUnicodeWhiteSpace(c)) return false;
    i += length;
  }
  return false;
}

}  // namespace

Result<Json> ParseJson(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    return Error{"parse error at line 1, column 1: unexpected byte-order mark"};
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& error) {
    return Error{ParseErrorText(error)};
  }
}

std::string LenientPreferenceText(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());

  std::string cleaned;
  cleaned.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\' && i + 1 < text.size()) {
        cleaned += c;
        cleaned += text[++i];
        continue;
      }
      if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == ',' && ClosingBracketFollows(text, i + 1)) {
      continue;
    }
    cleaned += c;
  }
  return cleaned;
}

Result<Json> ParseLenientPreferences(std::string_view text) {
  return ParseJson(LenientPreferenceText(text));
}

std::string CanonicalJsonText(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string CompactJsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

const Json* FindJsonPointer(const Json& document, std::string_view pointer) {
  try {
    const Json::json_pointer parsed{std::string(pointer)};
    if (!document.contains(parsed)) return nullptr;
    return &document.at(parsed);
  } catch (const nlohmann::json::exception&) {
    return nullptr;
  }
}

}  // namespace tidewell
