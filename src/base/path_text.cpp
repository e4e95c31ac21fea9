/*
 * Converts between UTF-8 text and std::filesystem::path. Both directions go through char8_t
 * strings, which the standard library takes as UTF-8 whatever the locale. PathToUtf8 and
 * GenericPathToUtf8 share ToUtf8 and differ only in the separators.
 */
#include "base/path_text.h"

#include <exception>
#include <type_traits>

#include "base/unicode_text.h"

namespace tidewell {
namespace {

std::u8string AsU8(std::string_view text) {
  return std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size());
}

std::string FromU8(const std::u8string& text) { return std::string(text.begin(), text.end()); }

// Only a UTF-16 path (Windows) can fail to convert: it holds an unpaired
// surrogate, which becomes U+FFFD.
std::string ToUtf8(const std::filesystem::path& path, bool generic) {
  try {
    return FromU8(generic ? path.generic_u8string() : path.u8string());
  } catch (const std::exception&) {
    // Starts again from the raw units, since the failed conversion left no partial result.
    const std::wstring wide = generic ? path.generic_wstring() : path.wstring();
    std::string text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const auto unit = static_cast<char32_t>(wide[i]);
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
          wide[i + 1] <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The increment consumes the
        // low half, so the loop does not meet it again as unpaired.
        AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(wide[++i]) - 0xDC00));
      } else {
        AppendUtf8(text, unit >= 0xD800 && unit <= 0xDFFF ? U'\xFFFD' : unit);
      }
    }
    return text;
  }
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view text) {
  if constexpr (std::is_same_v<std::filesystem::path::value_type, wchar_t>) {
    // Repaired first, because stray bytes have no UTF-16 form.
    if (!IsValidUtf8(text)) return std::filesystem::path(AsU8(ReplaceInvalidUtf8(text)));
  }
  return std::filesystem::path(AsU8(text));
}

std::string PathToUtf8(const std::filesystem::path& path) { return ToUtf8(path, false); }

std::string GenericPathToUtf8(const std::filesystem::path& path) { return ToUtf8(path, true); }

}  // namespace tidewell
