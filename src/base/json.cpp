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

Error TooLarge(const JsonLimits& limits) {
  return Error{"JSON text larger than " + std::to_string(limits.text_size / (1024 * 1024)) + " MiB",
               ErrorKind::kRefused};
}

// Builds the document as the library's own parser does, but stops at the
// first value beyond the depth or count limit. The library's parser itself
// keeps its nesting on the heap; the limits protect what comes after it.
class BoundedDocumentBuilder {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

  BoundedDocumentBuilder(Json& document, const JsonLimits& limits)
      : dom_(document, /*allow_exceptions=*/false), limits_(limits) {}

  // The failure once parsing stopped: kRefused when a limit stopped it.
  Error error() const {
    return Error{error_, beyond_limits_ ? ErrorKind::kRefused : ErrorKind::kFailed};
  }

  bool null() { return Counted() && dom_.null(); }
  bool boolean(bool value) { return Counted() && dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) {
    return Counted() && dom_.number_integer(value);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return Counted() && dom_.number_unsigned(value);
  }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return Counted() && dom_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return Counted() && dom_.string(value); }
  bool binary(Json::binary_t& value) { return Counted() && dom_.binary(value); }
  bool key(Json::string_t& name) { return Counted() && dom_.key(name); }
  bool start_object(std::size_t size) { return Opened() && dom_.start_object(size); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return Opened() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    error_ = ParseErrorText(error);
    return false;
  }

 private:
  bool Counted() {
    if (++values_ <= limits_.values) return true;
    error_ = "JSON text holds more than " + std::to_string(limits_.values) + " values";
    beyond_limits_ = true;
    return false;
  }
  bool Opened() {
    if (++depth_ > limits_.depth) {
      error_ = "JSON text nested deeper than " + std::to_string(limits_.depth) + " levels";
      beyond_limits_ = true;
      return false;
    }
    return Counted();
  }

  Dom dom_;
  const JsonLimits& limits_;
  bool beyond_limits_ = false;
  std::size_t depth_ = 0;
  std::size_t values_ = 0;
  std::string error_;
};

}  // namespace

Result<Json> ParseJson(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.text_size) return TooLarge(limits);
  if (text.starts_with(kByteOrderMark)) {
    return Error{"parse error at line 1, column 1: unexpected byte-order mark"};
  }
  Json document;
  BoundedDocumentBuilder builder(document, limits);
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return builder.error();
  } catch (const nlohmann::json::exception& error) {
    return Error{ParseErrorText(error)};
  }
  return document;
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

Result<Json> ParseLenientPreferences(std::string_view text, const JsonLimits& limits) {
  // Checked before the clean-up copies the text.
  if (text.size() > limits.text_size) return TooLarge(limits);
  return ParseJson(LenientPreferenceText(text), limits);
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
