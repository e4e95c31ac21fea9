// DecodeGbk on Windows' own code page 936 table (0x80 is the euro sign).
#include <windows.h>

#include "base/unicode_text.h"

namespace tidewell {
namespace {

// The character that `length` bytes at `bytes` form in code page 936, or
// nothing when they are not one valid character.
bool DecodeOne(const char* bytes, int length, wchar_t& decoded) {
  return MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, bytes, length, &decoded, 1) == 1;
}

}  // namespace

std::string DecodeGbk(std::string_view bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    wchar_t decoded = 0;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      i += 1;
    } else if (DecodeOne(bytes.data() + i, 1, decoded)) {
      AppendUtf8(out, decoded);
      i += 1;
    } else if (i + 1 < bytes.size() && DecodeOne(bytes.data() + i, 2, decoded)) {
      AppendUtf8(out, decoded);
      i += 2;
    } else {
      // Not GBK: one byte is replaced and skipped, as a cut-short sequence is.
      AppendUtf8(out, U'\xFFFD');
      i += 1;
    }
  }
  return out;
}

}  // namespace tidewell
