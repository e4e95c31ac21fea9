// The built-in lower-case table against the C library's Unicode tables, on the
// system that has them (glibc's C.UTF-8 locale), for every code point.
#include <locale.h>
#include <wctype.h>

#include <gtest/gtest.h>

#include "base/unicode_text.h"

namespace tidewell {
namespace {

std::string Utf8Of(char32_t c) {
  std::string text;
  AppendUtf8(text, c);
  return text;
}

TEST(UnicodeText, LowerCaseTableMatchesTheCLibrary) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(locale, nullptr);
  int differences = 0;
  for (char32_t c = 0; c <= 0x10FFFF && differences < 5; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x130) continue;
    const auto expected = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    if (ToUnicodeLower(Utf8Of(c)) != Utf8Of(expected)) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
      ++differences;
    }
  }
  freelocale(locale);
}

}  // namespace
}  // namespace tidewell
