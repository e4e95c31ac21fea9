/*
 * Checks the time text against a table of instants and offsets, and the manifest's JSON against
 * its complete canonical text. Both tests compare exact strings, so a changed key, escape or digit
 * count fails them.
 */
#include "archive/backup_manifest.h"

#include <gtest/gtest.h>

namespace tidewell {
namespace {

using std::chrono::sys_days;
using namespace std::chrono_literals;

TEST(Rfc3339, WritesLocalTimeWithTheFewestExactFractionDigitsAndANumericOffset) {
  // Half an hour before midnight on New Year's Eve, so that an eastern offset has to carry through
  // day, month and year.
  const auto base = sys_days{2024y / 12 / 31} + 23h + 30min + 5s;  // UTC
  struct Case {
    const char* name;
    std::chrono::system_clock::time_point when;
    std::chrono::seconds offset;
    const char* expected;
  } cases[] = {
      {"whole second, zero offset", base, 0s, "2024-12-31T23:30:05+00:00"},
      {"milliseconds", base + 120ms, 0s, "2024-12-31T23:30:05.120+00:00"},
      {"microseconds", base + 120001us, 0s, "2024-12-31T23:30:05.120001+00:00"},
      {"nanoseconds", base + 7ns, 0s, "2024-12-31T23:30:05.000000007+00:00"},
      {"east of UTC crosses into the next year", base, 8h, "2025-01-01T07:30:05+08:00"},
      {"west of UTC, half hours", base, -(3h + 30min), "2024-12-31T20:00:05-03:30"},
      {"before 1970", sys_days{1969y / 7 / 20} + 20h + 17min, 0s, "1969-07-20T20:17:00+00:00"},
  };
  for (const Case& c : cases) {
    // Names the failing row, since the rows share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatRfc3339(c.when, c.offset), c.expected);
  }
}

TEST(BackupManifest, HoldsItsMembersInKeyOrderAndTheTemplateOnlyWhenKnown) {
  // Aggregate initialisation follows declaration order: the flags for plugins, shortcuts and env,
  // then their counts 12, 0 and 3. The quotes, line break, backslash and Chinese text exercise
  // escaping and show that UTF-8 stays unescaped.
  BackupManifest manifest{"2024-05-01T09:30:00+08:00",
                          "0.5.7",
                          "办公室\n\"新\"",
                          "2024",
                          {true, false, true, 12, 0, 3, "Plan \\ 图纸.skp"}};
  // The expected keys are in alphabetical order at both levels, which differs from the order of
  // the struct's fields.
  EXPECT_EQ(CanonicalJsonText(manifest.ToJson()),
            "{\n"
            "  \"created_at\": \"2024-05-01T09:30:00+08:00\",\n"
            "  \"creator\": \"Quorvel Sync\",\n"
            "  \"creator_version\": \"0.5.7\",\n"
            "  \"description\": \"办公室\\n\\\"新\\\"\",\n"
            "  \"payload\": {\n"
            "    \"default_template\": \"Plan \\\\ 图纸.skp\",\n"
            "    \"env_count\": 3,\n"
            "    \"has_env\": true,\n"
            "    \"has_plugins\": true,\n"
            "    \"has_shortcuts\": false,\n"
            "    \"plugins_count\": 12,\n"
            "    \"shortcuts_count\": 0\n"
            "  },\n"
            "  \"su_version\": \"2024\",\n"
            "  \"version\": \"1.0\"\n"
            "}");
  // ToJson builds a new tree on each call, so clearing the field is enough to make the key
  // disappear.
  manifest.payload.default_template.reset();
  EXPECT_FALSE(manifest.ToJson()["payload"].contains("default_template"));
}

}  // namespace
}  // namespace tidewell
