// Comparing the published version with the program's own.
//
// Versions are dotted decimal numbers ("0.5.10"). They are compared number by
// number, never as text, so 0.5.10 is newer than 0.5.7 and 0.5.7.0 equals
// 0.5.7. The reading is forgiving by design: a part that is not a plain
// unsigned 32-bit number reads as 0 instead of failing the check.
#pragma once

#include <cstdint>
#include <string_view>

namespace tidewell {

// One dotted part: an optional leading "+" and then decimal digits only, at
// most 4294967295. Anything else (empty, a sign, a letter, too large) reads
// as 0.
std::uint32_t VersionPartNumber(std::string_view part);

// Whether `online` names a newer version than `own`. Both are split at every
// "." (empty parts count); the longer list decides how many positions are
// compared, and a position past a list's end reads as 0. The first position
// whose numbers differ decides.
bool IsNewerVersion(std::string_view online, std::string_view own);

}  // namespace tidewell
