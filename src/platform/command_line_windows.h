// Building a Windows command line from separate arguments, quoted so that the
// C runtime's parser (CommandLineToArgvW) gives each one back whole.
#pragma once

#include <string>
#include <vector>

namespace tidewell {

std::wstring QuoteWindowsArgument(const std::wstring& argument);
std::wstring WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace tidewell
