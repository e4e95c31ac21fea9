// JSON conventions shared by every part of the program.
//
// Objects are key-sorted maps (nlohmann's default `json` keeps members in a
// std::map), so every object we write has its members in ascending byte order
// of the keys whatever order they were built or read in. Integers that fit in
// 64 bits (signed or unsigned) are kept exact; other numbers are doubles and are
// written in the shortest form that reads back to the same value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tidewell {

using Json = nlohmann::json;

// How much of a JSON text is read before it is refused.
struct JsonLimits {
  std::size_t depth;      // nested arrays and objects
  std::size_t values;     // values and member names
  std::size_t text_size;  // bytes
};

// Limits on JSON text from outside (archives, downloads, the page). They keep
// a hostile text from exhausting memory or the stack of the recursive code
// that walks, copies and writes a document.
inline constexpr std::size_t kMaxJsonDepth = 512;
inline constexpr std::size_t kMaxJsonValues = 1'000'000;
inline constexpr std::size_t kMaxJsonTextSize = 16 * 1024 * 1024;
inline constexpr JsonLimits kOutsideJsonLimits{kMaxJsonDepth, kMaxJsonValues, kMaxJsonTextSize};

// Limits on the user's own files on this computer (SketchUp's preference
// files). Extensions keep their data in them, so a real file can reach
// hundreds of megabytes; the bounds (1 GiB, 100 million values) only keep
// memory use within what a desktop has. The depth stays: the code that
// walks a document recurses.
inline constexpr JsonLimits kOwnFileJsonLimits{kMaxJsonDepth, 100'000'000,
                                               std::size_t{1024} * 1024 * 1024};

// Strict reading: standard JSON and nothing else. Unlike the library's own
// parser, a leading byte-order mark is an error, and so is a text beyond
// `limits` (kRefused, with a message naming the limit). The one way JSON text
// becomes a Json.
Result<Json> ParseJson(std::string_view text, const JsonLimits& limits = kOutsideJsonLimits);

// The clean-up that SketchUp's preference files need before they parse:
// every leading U+FEFF removed, and every comma whose next non-white-space
// character is `}` or `]` dropped. Text inside JSON strings is copied as it is.
std::string LenientPreferenceText(std::string_view text);

// LenientPreferenceText followed by strict reading (within the same limits).
Result<Json> ParseLenientPreferences(std::string_view text,
                                     const JsonLimits& limits = kOutsideJsonLimits);

// The written form: two-space pretty printing, UTF-8 without byte-order mark,
// no trailing newline; only `"`, `\` and control characters are escaped
// (short escapes where JSON has them, otherwise \u00xx); invalid UTF-8 in a
// string becomes U+FFFD.
std::string CanonicalJsonText(const Json& value);

// The same rules on one line, as command answers travel.
std::string CompactJsonText(const Json& value);

// RFC 6901 lookup. Returns nullptr when the pointer is malformed or names
// nothing in `document`.
const Json* FindJsonPointer(const Json& document, std::string_view pointer);

}  // namespace tidewell
