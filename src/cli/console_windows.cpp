// A console is written with WriteConsoleW, so it shows the characters
// whatever its code page; pipes and files keep the UTF-8 bytes. The console's
// modes are left as they were found.
#include "platform/windows_api.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>

#include "cli/console.h"
#include "platform/windows_text.h"

namespace tidewell::cli {
namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// Collects UTF-8 and writes it to the console as UTF-16 at each line end and
// flush, never cutting a character in two.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n') sync();
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    pending_.append(text, static_cast<std::size_t>(count));
    if (std::string_view(text, static_cast<std::size_t>(count)).find('\n') != std::string_view::npos ||
        pending_.size() >= 4096) {
      sync();
    }
    return count;
  }

  int sync() override {
    const std::size_t complete = CompleteUtf8Length(pending_);
    if (complete == 0) return 0;
    const std::wstring wide = WideFromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    for (std::size_t written = 0; written < wide.size();) {
      DWORD count = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - written, 8192));
      if (!::WriteConsoleW(console_, wide.data() + written, chunk, &count, nullptr) || count == 0) {
        return -1;
      }
      written += count;
    }
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

LineRedraw error_redraw = LineRedraw::kNotATerminal;
HANDLE error_console = nullptr;
DWORD error_console_mode = 0;

void RestoreErrorConsoleMode() { ::SetConsoleMode(error_console, error_console_mode); }

}  // namespace

void SetUpStandardStreams() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  // Never destroyed: the streams flush into them while the program ends.
  if (IsConsole(output)) std::cout.rdbuf(new ConsoleBuffer(output));
  if (IsConsole(error)) {
    std::cerr.rdbuf(new ConsoleBuffer(error));
    error_console = error;
    ::GetConsoleMode(error, &error_console_mode);
    const DWORD wanted = error_console_mode | ENABLE_PROCESSED_OUTPUT |
                         ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (wanted == error_console_mode) {
      error_redraw = LineRedraw::kEraseSequence;
    } else if (::SetConsoleMode(error, wanted)) {
      error_redraw = LineRedraw::kEraseSequence;
      std::atexit(RestoreErrorConsoleMode);
    } else {
      error_redraw = LineRedraw::kCarriageReturn;  // a console before Windows 10's
    }
  }
}

LineRedraw StandardErrorRedraw() { return error_redraw; }

}  // namespace tidewell::cli
