// The one place that turns an operating-system error into the text the page
// shows: "<reason> (os error N)", e.g. "No such file or directory (os error 2)".
#pragma once

#include <string>
#include <system_error>

namespace tidewell {

std::string SystemErrorText(int error_number);
std::string SystemErrorText(const std::error_code& error);

}  // namespace tidewell
