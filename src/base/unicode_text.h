// The few Unicode operations the program needs on UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// Decodes the well-formed UTF-8 sequence at `text[at]` (no overlongs, no
// surrogates, at most U+10FFFF) into `code_point` and answers its length, or 0
// when the bytes there are not one.
std::size_t DecodeUtf8(std::string_view text, std::size_t at, char32_t& code_point);

// Appends the UTF-8 form of a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t code_point);

// The White_Space property: tab, line feed, vertical tab, form feed, carriage
// return, space and the other Unicode space characters.
bool IsUnicodeWhiteSpace(char32_t c);

bool IsValidUtf8(std::string_view text);

// Every invalid UTF-8 sequence replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

// UTF-16 code units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

// Full Unicode lower-casing of valid UTF-8 text (a character may become
// several, as U+0130 does). Invalid sequences are copied unchanged.
std::string ToUnicodeLower(std::string_view text);

// Bytes in GBK (Windows code page 936, what Chinese Windows writes when it
// does not write UTF-8) as UTF-8 text. A byte sequence that is not GBK
// becomes U+FFFD, one per byte, and decoding goes on after it.
std::string DecodeGbk(std::string_view bytes);

// ASCII-only lower-casing, for names that are ASCII by definition.
std::string ToAsciiLower(std::string_view text);

}  // namespace tidewell
