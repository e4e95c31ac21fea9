/*
 * Pins the exact bytes the Unicode conversions give for ordinary text and for malformed input. The
 * cases are literal strings in and out, with no state shared between tests.
 */
#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(UnicodeText, LowerCasesFullUnicode) {
  EXPECT_EQ(ToUnicodeLower("SU_Sandbox.RBE"), "su_sandbox.rbe");
  // The mapping looks at one character at a time, so the word-final sigma becomes σ and not ς.
  EXPECT_EQ(ToUnicodeLower("ÄÖÜ ΣΑΣ Ж"), "äöü σασ ж");
  EXPECT_EQ(ToUnicodeLower("\xC4\xB0"), "i\xCC\x87");  // U+0130 becomes two characters
  EXPECT_EQ(ToUnicodeLower("\xE2\x84\xAA"), "k");      // KELVIN SIGN
}

TEST(UnicodeText, ValidatesAndRepairsUtf8) {
  EXPECT_TRUE(IsValidUtf8("插件 ok"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));       // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));       // truncated
  // The literal is split because a hex escape would otherwise take the following "b" as another
  // digit.
  EXPECT_EQ(ReplaceInvalidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(UnicodeText, DecodesGbkAsChineseWindowsWritesIt) {
  // The trail byte 5C must be consumed with its lead 95; treated alone it would come out as a
  // backslash.
  struct Case {
    const char* name;
    std::string gbk;
    std::string utf8;
  } cases[] = {
      {"two-byte characters", "\xB2\xE5\xBC\xFE.rb", "插件.rb"},
      {"a trail byte that is a backslash in ASCII", "\x95\x5C", "昞"},
      {"code page 936's euro sign", "\x80", "€"},
      {"ASCII unchanged", "Plugins/a.rb", "Plugins/a.rb"},
      {"a lead byte cut short at the end", "a\xB2", "a\xEF\xBF\xBD"},
      {"an invalid pair replaced byte by byte, decoding goes on", "\xFF\xB2\xE5",
       "\xEF\xBF\xBD插"},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure message, as all cases share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeGbk(c.gbk), c.utf8);
  }
}

TEST(UnicodeText, ConvertsUtf16PairingSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"C:\\模板 \U0001F600"), "C:\\模板 \U0001F600");
  // Unpaired halves, in either order, cannot be encoded.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD83D, u'b', 0xDE00}), "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace tidewell
