// Reading and editing the user's default applications in mimeapps.list.
//
// The file belongs to the user and to every program that sets a default, so
// edits touch only the one line of our type in "[Default Applications]";
// every other byte of the file stays as it was (comments, other groups,
// other types, line ends).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr std::string_view kDefaultApplicationsGroup = "Default Applications";

// The desktop entries listed as defaults for `mime_type`, in order; the first
// is the default. With several lines for the type, the first one counts, as
// for xdg-mime.
std::vector<std::string> DefaultApplications(std::string_view text, std::string_view mime_type);

// `text` with `desktop_id` as the first default for `mime_type`, followed by
// the handlers listed before (in their order), so removing it later gives
// the previous default back. Further lines for the type are merged into the
// first one; without one, the line is added at the start of the group, which
// is added at the end when it is missing.
std::string WithDefaultApplication(std::string_view text, std::string_view mime_type,
                                   std::string_view desktop_id);

// `text` with `desktop_id` taken out of the defaults for `mime_type`, so the
// handler listed after it is the default again; a line left listing nothing
// is dropped. Lines that do not name `desktop_id` stay.
std::string WithoutDefaultApplication(std::string_view text, std::string_view mime_type,
                                      std::string_view desktop_id);

}  // namespace tidewell
