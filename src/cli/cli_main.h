// The command-line program's body, behind each system's entry point: the
// entry point hands over the arguments as UTF-8.
#pragma once

namespace tidewell {

int CliMain(int argc, char** argv);

}  // namespace tidewell
