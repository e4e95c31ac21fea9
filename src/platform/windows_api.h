// <windows.h> for the Windows platform files, without the macros that would
// rename our own functions (CreateFile, GetEnvironmentVariable, ReplaceFile) to the
// system's ANSI or wide variants.
#pragma once

#include <windows.h>

#undef CreateFile
#undef GetEnvironmentVariable
#undef ReplaceFile
