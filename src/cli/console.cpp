#include "cli/console.h"

namespace tidewell::cli {

std::size_t CompleteUtf8Length(std::string_view text) {
  // Look back over at most three continuation bytes for the lead byte.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
    const std::size_t needed = byte >= 0xF0 && byte <= 0xF4   ? 4
                               : byte >= 0xE0 && byte <= 0xEF ? 3
                               : byte >= 0xC2 && byte <= 0xDF ? 2
                                                              : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

}  // namespace tidewell::cli
