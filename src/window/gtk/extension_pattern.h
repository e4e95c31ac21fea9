// The glob pattern GTK's file filters want for an extension of the page's
// dialog options. Toolkit-free, so the unit tests reach it.
#pragma once

#include <string>
#include <string_view>

namespace tidewell {

// The pattern a filter extension matches, case-insensitive for ASCII letters
// and with glob characters taken literally: "qvl" -> "*.[qQ][vV][lL]". A
// leading dot is dropped; "*" matches every file.
std::string ExtensionPattern(std::string_view extension);

}  // namespace tidewell
