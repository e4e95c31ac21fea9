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
  auto parsed = ParseJson(R"({"big":18446744073709551615,"neg":-9223372036854775808,"f":0.1})");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(CompactJsonText(*parsed),
            R"({"big":18446744073709551615,"f":0.1,"neg":-9223372036854775808})");
}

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
  Json value = {{"bad", "a\xFF" "b"}, {"mb", 3.0}};
  EXPECT_EQ(CompactJsonText(value), "{\"bad\":\"a\xEF\xBF\xBD" "b\",\"mb\":3.0}");
}

TEST(JsonPointer, FindsNestedMembersAndAnswersNullOtherwise) {
  auto document = ParseJson(R"({"Windows Only":{"Settings":{"Num_Shortcuts":12}},"a/b":[5]})");
  ASSERT_TRUE(document.ok());
  const Json* found = FindJsonPointer(*document, "/Windows Only/Settings/Num_Shortcuts");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, 12);
  ASSERT_NE(FindJsonPointer(*document, "/a~1b/0"), nullptr);
  EXPECT_EQ(FindJsonPointer(*document, "/a~1b/x"), nullptr);
  EXPECT_EQ(FindJsonPointer(*document, "/missing/deeper"), nullptr);
  EXPECT_EQ(FindJsonPointer(*document, "no-leading-slash"), nullptr);
}

}  // namespace
}  // namespace tidewell
