/*
 * Checks three things in turn: what is taken from a loader's text, how the paths of a Plugins tree
 * are grouped into items, and how an item's Ruby versions are judged against a SketchUp release.
 * Loader texts are string literals, and the inventory gets a list of paths plus a lambda that
 * answers loader texts, so these tests need no folder on disk and no Ruby. The compatibility test
 * builds its items by hand instead of taking them from the inventory, so a failure there points to
 * the judging and not to the reading.
 */
#include "environment/extension_inventory.h"

#include <gtest/gtest.h>

#include <map>

#include "environment/ruby_compatibility.h"

namespace tidewell {
namespace {

using Registration = std::tuple<std::optional<std::string>, std::optional<std::string>,
                                std::optional<std::string>>;

// LoaderRegistration declares no operator==, so its fields go into a tuple that EXPECT_EQ can
// compare whole. The order here (display name, version, creator) has to match the expected triples
// below.
Registration Read(std::string_view loader) {
  const LoaderRegistration read = ReadLoaderRegistration(loader);
  return {read.display_name, read.version, read.creator};
}

// In the constants case VERSION is assigned after its use and still gives 4.5, while CREATOR
// starts with a literal but goes on with `+ SUFFIX`, so it stays unknown. In the case of
// non-literals, `ext.version == "9"` is a comparison; a reader that took it for an assignment
// would answer 9.
TEST(LoaderRegistration, TakesLiteralsAndConstantsAndNothingElse) {
  const std::optional<std::string> unknown;
  struct Case {
    const char* name;
    std::string loader;
    Registration expected;
  } cases[] = {
      {"ordinary",
       "require 'sketchup.rb'\nmodule Acme\n  ext = SketchupExtension.new(\"Roof Tools\", "
       "\"acme_roof/main\")\n  ext.version = \"2.1.0\"\n  ext.creator = 'Acme Ltd.'\n"
       "  Sketchup.register_extension(ext, true)\nend\n",
       {"Roof Tools", "2.1.0", "Acme Ltd."}},
      {"odd quoting and escapes",
       "e = SketchupExtension.new('It\\'s \"quoted\"', 'x/main')\n"
       "e.version = \"1.0 \\\"beta\\\"\"\ne.creator = '张三 \\\\ 工作室'\n",
       {"It's \"quoted\"", "1.0 \"beta\"", "张三 \\ 工作室"}},
      {"multi-line call, comments and a =begin block",
       "# SketchupExtension.new(\"Commented\", \"x\")\n=begin\ne.version = \"0\"\n=end\n"
       "e = SketchupExtension.new(\n    \"Stairs\",   # the name\n    \"stairs/main\"\n)\n"
       "e.version =\n  \"3\"\n",
       {"Stairs", "3", unknown}},
      {"registration through constants, defined before or after",
       "module Co::Tools\n  PLUGIN_NAME = \"Walls\".freeze\n"
       "  ext = ::SketchupExtension.new(Co::Tools::PLUGIN_NAME, File.join(PATH, 'main'))\n"
       "  ext.version = VERSION\n  ext.creator = CREATOR\nend\nVERSION = '4.5'\n"
       "CREATOR = 'Co' + SUFFIX\n",
       {"Walls", "4.5", unknown}},
      {"what is not a literal stays unknown",
       "ext = SketchupExtension.new(\"#{name} Pro\", x)\next.version = Acme.version\n"
       "ext.creator = \"A\" + \"B\"\nif ext.version == \"9\" then end\n",
       {unknown, unknown, unknown}},
      {"a loader that never ends its string or call",
       "ext = SketchupExtension.new(\"Endless", {unknown, unknown, unknown}},
      {"a loader that would run code if it were evaluated",
       "ext = SketchupExtension.new(`rm -rf ~`, eval(File.read('x')))\n"
       "ext.version = system('touch /tmp/tidewell-ran')\nloop { }\n",
       {unknown, unknown, unknown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.loader), c.expected);
  }
  // Reading is one pass: a loader of nothing but openings ends at once.
  EXPECT_EQ(Read(std::string(kMaxLoaderTextSize * 4, '(')), (Registration{}));
}

// The twelve paths make five items. 3.2 is listed before 2.7, and 2.7 is named by both a file and
// a folder entry, so the expected {"2.7", "3.2"} shows sorting as well as the removal of
// duplicates.
TEST(ExtensionInventory, GroupsLoadersWithTheirFoldersAndFindsCompiledParts) {
  const std::vector<std::string> paths = {
      "acme_roof.rb", "acme_roof/main.rb", "acme_roof/3.2/roof.so", "acme_roof/2.7/roof.so",
      "acme_roof/2.7/", "locked.rbe", "locked/core.rbe",
      "mac_only/", "mac_only/lib/geometry.bundle", "readme.txt", "su_sandbox.rb", "su_sandbox/x.rb"};
  std::vector<std::string> asked;
  const auto inventory = TakeExtensionInventory(paths, [&](const std::string& loader) {
    asked.push_back(loader);
    // su_sandbox.rb gets nothing, as a loader that cannot be read would. Its item must still be
    // listed, which the count of five and the built_in check below rely on.
    return loader == "acme_roof.rb"
               ? std::optional<std::string>("e = SketchupExtension.new('Roof', 'a')\ne.version = '2'")
               : std::nullopt;
  });
  // Only plain loaders are read; an encrypted one cannot be.
  EXPECT_EQ(asked, (std::vector<std::string>{"acme_roof.rb", "su_sandbox.rb"}));

  std::map<std::string, const ExtensionItem*> by_name;
  // The map holds pointers into `inventory`, so the vector has to stay alive and unchanged while
  // they are used.
  for (const ExtensionItem& item : inventory) by_name[item.name] = &item;
  ASSERT_EQ(by_name.size(), 5u);
  const ExtensionItem& roof = *by_name.at("acme_roof");
  EXPECT_EQ(roof.loader, "acme_roof.rb");
  EXPECT_EQ(roof.registration.display_name, "Roof");
  EXPECT_EQ(roof.registration.version, "2");
  EXPECT_TRUE(roof.compiled);
  EXPECT_EQ(roof.ruby_versions, (std::vector<std::string>{"2.7", "3.2"}));
  EXPECT_TRUE(by_name.at("locked")->encrypted);
  // locked/core.rbe is encrypted Ruby, not a native library, so it must not count as a compiled
  // part.
  EXPECT_FALSE(by_name.at("locked")->compiled);
  EXPECT_TRUE(by_name.at("mac_only")->compiled);
  // The .bundle file lies in lib/, which is no version folder: the item is compiled, but for a
  // Ruby nobody can tell.
  EXPECT_TRUE(by_name.at("mac_only")->ruby_versions.empty());
  // A file that is no loader keeps its suffix in the item's name.
  EXPECT_EQ(by_name.at("readme.txt")->loader, std::nullopt);
  EXPECT_TRUE(by_name.at("su_sandbox")->built_in);
  EXPECT_FALSE(roof.built_in);
}

// The same item is put against several releases. One built for 2.7 fits 2023, which embeds 2.7,
// but may not load in 2024, which embeds 3.2. Plain Ruby fits even the unknown 2031, because
// `compiled` is looked at before the release is.
TEST(RubyCompatibility, JudgesCompiledPartsByTheTargetsRuby) {
  // Sets just the three fields the verdicts here depend on; the others keep their defaults.
  const auto item = [](std::string name, bool compiled, std::vector<std::string> rubies) {
    ExtensionItem made;
    made.name = std::move(name);
    made.compiled = compiled;
    made.ruby_versions = std::move(rubies);
    return made;
  };
  const ExtensionItem plain = item("plain", false, {});
  const ExtensionItem old_build = item("old", true, {"2.7"});
  const ExtensionItem both = item("both", true, {"2.7", "3.2"});
  const ExtensionItem unmarked = item("unmarked", true, {});
  struct Case {
    // A reference, so the items above must be declared before the table and outlive it.
    const ExtensionItem& item;
    const char* target;
    Fit fit;
    std::string text;
  } cases[] = {
      {plain, "2024", Fit::kFits, "兼容"},
      {plain, "2031", Fit::kFits, "兼容"},
      {old_build, "2023", Fit::kFits, "兼容"},
      {old_build, "2024", Fit::kMayNotLoad, "为 Ruby 2.7 编译，SketchUp 2024 使用 Ruby 3.2：可能无法加载"},
      {both, "2025", Fit::kFits, "兼容"},
      {both, "2019", Fit::kMayNotLoad, "为 Ruby 2.7、3.2 编译，SketchUp 2019 使用 Ruby 2.5：可能无法加载"},
      {unmarked, "2024", Fit::kUnknown, "含编译部分，无法判断其 Ruby 版本"},
      {old_build, "2031", Fit::kUnknown, "含编译部分，不知道 SketchUp 2031 使用哪个 Ruby 版本"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.name + " in " + c.target);
    const Compatibility verdict = CompatibilityOf(c.item, c.target);
    EXPECT_EQ(verdict.fit, c.fit);
    EXPECT_EQ(verdict.text, c.text);
  }
  // Every release from 2014 on is known; the table answers by release.
  const std::map<std::string, std::string> rubies = {
      {"2014", "2.0"}, {"2016", "2.0"}, {"2017", "2.2"}, {"2018", "2.2"}, {"2019", "2.5"},
      {"2020", "2.5"}, {"2021", "2.7"}, {"2023", "2.7"}, {"2024", "3.2"}, {"2025", "3.2"}};
  for (const auto& [release, ruby] : rubies) EXPECT_EQ(EmbeddedRubyOf(release), ruby) << release;
  // 2013 lies just before the first release in the table, so it must give nothing and not the
  // nearest Ruby.
  EXPECT_EQ(EmbeddedRubyOf("2013"), std::nullopt);
}

}  // namespace
}  // namespace tidewell
