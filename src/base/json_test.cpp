/*
 * Pins down how JSON text is read, cleaned up, searched and written. Several tests compare a value
 * through CompactJsonText, whose single line with sorted keys lets the expectation be a plain
 * string. Nested and ArrayOfZeros build texts that sit exactly on a limit or one step past it;
 * they follow the constants in the header, while the expected messages spell the numbers out and
 * have to be changed by hand.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

TEST(StrictJson, RejectsLeadingByteOrderMark) {
  EXPECT_FALSE(ParseJson("\xEF\xBB\xBF{}").ok());
  EXPECT_TRUE(ParseJson("{}").ok());
}

TEST(StrictJson, RejectsTrailingCommaAndReportsWithoutLibraryPrefix) {
  auto parsed = ParseJson("{\"a\":1,}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.message().find("[json.exception"), std::string::npos) << parsed.message();
}

TEST(StrictJson, KeepsSixtyFourBitIntegersExact) {
  // The extremes of the two 64-bit types, 2^64 - 1 and -2^63. A detour through double would round
  // the first up to 2^64.
  auto parsed = ParseJson(R"({"big":18446744073709551615,"neg":-9223372036854775808,"f":0.1})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(CompactJsonText(*parsed),
            R"({"big":18446744073709551615,"f":0.1,"neg":-9223372036854775808})");
}

std::string Nested(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The text holds count + 1 counted values, because the array itself is one. The first zero is
// written before the loop, so a count of 0 still gives "[0]".
std::string ArrayOfZeros(std::size_t count) {
  std::string text = "[0";
  for (std::size_t i = 1; i < count; ++i) text += ",0";
  return text + "]";
}

// The object around 512 arrays makes level 513. With kMaxJsonValues - 1 zeros, the array brings
// the count to exactly 1,000,000. In the member-name case one object, two names, the first 0, the
// inner array and 999,996 zeros make 1,000,001; without the names the text would pass.
TEST(JsonLimits, RefuseTextsBeyondThemWithAMessageNamingTheLimit) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // "" when the text reads
  } cases[] = {
      {"deepest accepted nesting", Nested(kMaxJsonDepth), ""},
      {"one level deeper", Nested(kMaxJsonDepth + 1), "JSON text nested deeper than 512 levels"},
      {"objects count as levels", R"({"a":)" + Nested(kMaxJsonDepth) + "}",
       "JSON text nested deeper than 512 levels"},
      {"a hundred thousand levels", Nested(100'000), "JSON text nested deeper than 512 levels"},
      {"most values accepted", ArrayOfZeros(kMaxJsonValues - 1), ""},
      {"one value more", ArrayOfZeros(kMaxJsonValues),
       "JSON text holds more than 1000000 values"},
      {"member names count as values", "{" + std::string(R"("a":0,)") + "\"b\":" +
                                           ArrayOfZeros(kMaxJsonValues - 4) + "}",
       "JSON text holds more than 1000000 values"},
      {"longest text accepted", std::string(kMaxJsonTextSize - 2, ' ') + "{}", ""},
      {"one byte longer", std::string(kMaxJsonTextSize - 1, ' ') + "{}",
       "JSON text larger than 16 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto strict = ParseJson(c.text);
    // The clean-up leaves all these texts unchanged, as none has a byte-order mark or a comma
    // before a closing bracket, so both readers must agree.
    auto lenient = ParseLenientPreferences(c.text);
    // message() throws on a successful Result. The streamed calls run only when their expectation
    // fails, and the ASSERTs below stop before the comparison.
    if (c.error.empty()) {
      EXPECT_TRUE(strict.ok()) << strict.message();
      EXPECT_TRUE(lenient.ok()) << lenient.message();
    } else {
      ASSERT_FALSE(strict.ok());
      EXPECT_EQ(strict.message(), c.error);
      ASSERT_FALSE(lenient.ok());
      EXPECT_EQ(lenient.message(), c.error);
    }
  }
}

TEST(JsonLimits, TheDeepestAcceptedDocumentIsWrittenAndReadBack) {
  // 511 arrays and the object inside them make 512 levels. Pretty printing adds about half a
  // megabyte of indentation, still well within the text limit.
  auto deepest = ParseJson(Nested(kMaxJsonDepth - 1, R"({"k":"v"})"));
  ASSERT_TRUE(deepest.ok()) << deepest.message();
  auto again = ParseJson(CanonicalJsonText(*deepest));
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(CompactJsonText(*again), Nested(kMaxJsonDepth - 1, R"({"k":"v"})"));
}

// Only the comma goes and the white space after it stays, so "1, }" becomes "1 }". In the
// escaped-quote case the backslash and quote are copied as a pair, which keeps ", ]" inside the
// string; the comma after the closing quote is dropped.
TEST(LenientPreferences, CleansTextAsSketchUpFilesNeed) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  } cases[] = {
      {"trailing commas", R"({"a":[1,2,],"b":{"c":1, }})", R"({"a":[1,2],"b":{"c":1 }})"},
      {"several byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "{}"},
      {"comma inside a string kept", R"({"a":"x, }"})", R"({"a":"x, }"})"},
      {"escaped quote does not end the string", R"({"a":"q\", ]",})", R"({"a":"q\", ]"})"},
      {"unicode white space before bracket", "[1,\xE3\x80\x80]", "[1\xE3\x80\x80]"},
      {"comma before end of text kept", "[1, ", "[1, "},
      {"comma before a value kept", "[1, 2]", "[1, 2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as text and not parsed, so an input that is no complete JSON, such as "[1, ", can
    // be a case too.
    EXPECT_EQ(LenientPreferenceText(c.input), c.expected);
  }
}

TEST(LenientPreferences, ParsesCleanedText) {
  auto parsed = ParseLenientPreferences("\xEF\xBB\xBF{\"a\":[1,2,],\"b\":{\"c\":1, }}");
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(CompactJsonText(*parsed), R"({"a":[1,2],"b":{"c":1}})");
}

TEST(CanonicalJson, WritesSortedPrettyTextWithExactEscapes) {
  Json value = Json::object();
  value["z"] = Json::array();
  value["a"] = Json::object();
  // The length is in bytes: three for the Chinese character and one for each of the ten characters
  // after it.
  value["m"] = std::string("中/\"\\\b\t\n\f\r\x01\x1f", 13);
  value["n"] = Json::array({1, 2.5, true, nullptr});
  EXPECT_EQ(CanonicalJsonText(value),
            "{\n"
            "  \"a\": {},\n"
            "  \"m\": \"中/\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f\",\n"
            "  \"n\": [\n"
            "    1,\n"
            "    2.5,\n"
            "    true,\n"
            "    null\n"
            "  ],\n"
            "  \"z\": []\n"
            "}");
}

TEST(CanonicalJson, ReplacesInvalidUtf8AndWritesWholeDoublesAsFloats) {
  // The literal is split because a hex escape takes every hex digit that follows, and "b" is one.
  Json value = {{"bad", "a\xFF" "b"}, {"mb", 3.0}};
  EXPECT_EQ(CompactJsonText(value), "{\"bad\":\"a\xEF\xBF\xBD" "b\",\"mb\":3.0}");
}

TEST(JsonPointer, FindsNestedMembersAndAnswersNullOtherwise) {
  auto document = ParseJson(R"({"Windows Only":{"Settings":{"Num_Shortcuts":12}},"a/b":[5]})");
  ASSERT_TRUE(document.ok());
  const Json* found = FindJsonPointer(*document, "/Windows Only/Settings/Num_Shortcuts");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 12);
  // In a JSON pointer "~1" stands for a slash inside a member name, so this finds "a/b" and then
  // its element 0.
  ASSERT_NE(FindJsonPointer(*document, "/a~1b/0"), nullptr);
  EXPECT_EQ(FindJsonPointer(*document, "/a~1b/x"), nullptr);
  EXPECT_EQ(FindJsonPointer(*document, "/missing/deeper"), nullptr);
  // This pointer already fails to parse; FindJsonPointer catches the library's exception and
  // answers null.
  EXPECT_EQ(FindJsonPointer(*document, "no-leading-slash"), nullptr);
}

}  // namespace
}  // namespace tidewell
