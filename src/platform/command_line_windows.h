// Building a Windows command line from separate arguments.
//
// A Windows program receives one string and splits it itself. Most use the C
// runtime's parser (CommandLineToArgvW), and their arguments are quoted for
// it so each comes back whole. Two of Windows' own tools parse by rules of
// their own, and their arguments are passed as the caller wrote them:
// - cmd: everything after its `/c` is a command in cmd's language, quoted by
//   cmd's rules (QuoteCmdArgument);
// - explorer: splits at commas as well as blanks, so `/select,"path"` comes
//   as one argument with the path already quoted.
#pragma once

#include <string>
#include <vector>

namespace tidewell {

// `argument` quoted for the C runtime's parser (only where it needs quotes).
std::wstring QuoteWindowsArgument(const std::wstring& argument);

// `argument` always in double quotes: inside them cmd takes blanks and its
// separators `& | < > ( ) , ; = ^` as they are. A file path never holds a
// double quote itself.
std::string QuoteCmdArgument(const std::string& argument);

// The whole command line, argv[0] included as given.
std::wstring WindowsCommandLine(const std::vector<std::string>& argv);

// The program file that argv[0] names. A bare name is one of Windows' own
// tools and is taken from the system folder (explorer from the Windows
// folder), with ".exe" added when the name has no extension; it is never
// looked for in the program's folder, the current folder or the search path,
// so a program of that name planted there never runs. A name with a folder
// is used as it is.
std::wstring WindowsProgramFile(const std::string& program);

}  // namespace tidewell
