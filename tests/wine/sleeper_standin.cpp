// A program that only waits (60 seconds, or as many as its argument says):
// copied as SketchUp.exe, it is the SketchUp that the Wine run finds and ends.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  const long seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 60;
  Sleep(static_cast<DWORD>(seconds) * 1000);
  return 0;
}
