// Windows hands the command line over as UTF-16 (wmain, linked with
// -municode); the program works in UTF-8. Standard output is binary so the
// answer's bytes and line end are the same as on Linux in a pipe or a file;
// a console shows the same text as characters (cli/console.h).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "platform/windows_text.h"
#include "cli/cli_main.h"
#include "cli/console.h"

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  tidewell::cli::SetUpStandardStreams();
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(tidewell::Utf8FromWide(argv[i]));
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return tidewell::CliMain(argc, pointers.data());
}
