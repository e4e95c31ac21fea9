// DecodeGbk on the C library's iconv (glibc's "CP936" is Windows' table,
// 0x80 as the euro sign included).
#include <iconv.h>

#include <cerrno>

#include "base/unicode_text.h"

namespace tidewell {

std::string DecodeGbk(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const iconv_t converter = iconv_open("UTF-8", "CP936");
  if (converter == reinterpret_cast<iconv_t>(-1)) return ReplaceInvalidUtf8(bytes);

  std::string out;
  char buffer[256];
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* to = buffer;
    std::size_t to_left = sizeof buffer;
    const std::size_t converted = iconv(converter, &in, &in_left, &to, &to_left);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (converted != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ or EINVAL (cut short): one byte is replaced and skipped.
    out += kReplacement;
    ++in;
    --in_left;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(converter);
  return out;
}

}  // namespace tidewell
