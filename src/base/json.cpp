#include "base/json.h"

#include "base/unicode_text.h"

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
