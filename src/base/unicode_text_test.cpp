#include "base/unicode_text.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(UnicodeText, LowerCasesFullUnicode) {
  EXPECT_EQ(ToUnicodeLower("SU_Sandbox.RBE"), "su_sandbox.rbe");
  EXPECT_EQ(ToUnicodeLower("ÄÖÜ ΣΑΣ Ж"), "äöü σασ ж");
  EXPECT_EQ(ToUnicodeLower("\xC4\xB0"), "i\xCC\x87");  // U+0130 becomes two characters
  EXPECT_EQ(ToUnicodeLower("\xE2\x84\xAA"), "k");      // KELVIN SIGN
}

TEST(UnicodeText, ValidatesAndRepairsUtf8) {
  EXPECT_TRUE(IsValidUtf8("插件 ok"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));       // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));       // truncated
  EXPECT_EQ(ReplaceInvalidUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(UnicodeText, ConvertsUtf16PairingSurrogates) {
  EXPECT_EQ(Utf16ToUtf8(u"C:\\模板 \U0001F600"), "C:\\模板 \U0001F600");
  // Unpaired halves, in either order, cannot be encoded.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD83D, u'b', 0xDE00}), "a\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace tidewell
