/*
 * Hands the process arguments to CliMain unchanged and returns its status.
 */
#include "cli/cli_main.h"

int main(int argc, char** argv) { return tidewell::CliMain(argc, argv); }
