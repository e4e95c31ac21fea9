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

// Limits on every JSON text read from outside (archives, SketchUp's files,
// the page). Real preference files stay far below them: a few levels deep, a
// few thousand values, well under a megabyte. They keep a hostile text from
// exhausting memory or the stack of the recursive code that walks, copies
// and writes a document.
inline constexpr std::size_t kMaxJsonDepth = 512;         // nested arrays and objects
inline constexpr std::size_t kMaxJsonValues = 1'000'000;  // values and member names
inline constexpr std::size_t kMaxJsonTextSize = 16 * 1024 * 1024;  // bytes

// Strict reading: standard JSON and nothing else. Unlike the library's own
// parser, a leading byte-order mark is an error, and so is a text beyond the
// limits above (with a message naming the limit). The one way outside JSON
// text becomes a Json.
Result<Json> ParseJson(std::string_view text);

// The clean-up that SketchUp's preference files need before they parse:
// every leading U+FEFF removed, and every comma whose next non-white-space
// character is `}` or `]` dropped. Text inside JSON strings is copied as it is.
std::string LenientPreferenceText(std::string_view text);

// LenientPreferenceText followed by strict reading (within the same limits).
Result<Json> ParseLenientPreferences(std::string_view text);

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
