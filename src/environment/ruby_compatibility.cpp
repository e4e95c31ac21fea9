#include "environment/ruby_compatibility.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tidewell {
namespace {

// The Ruby each SketchUp release embeds, as the SketchUp Ruby API's release
// notes for each release state (ruby.sketchup.com, "Release Notes"): Ruby 2.0
// came with SketchUp 2014, 2.2 with 2017, 2.5 with 2019, 2.7 with 2021 and
// 3.2 with 2024; releases in between kept their predecessor's Ruby (patch
// levels differ, which compiled extensions do not depend on).
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kEmbeddedRuby = {{
    {"2014", "2.0"}, {"2015", "2.0"}, {"2016", "2.0"},
    {"2017", "2.2"}, {"2018", "2.2"},
    {"2019", "2.5"}, {"2020", "2.5"},
    {"2021", "2.7"}, {"2022", "2.7"}, {"2023", "2.7"},
    {"2024", "3.2"}, {"2025", "3.2"},
}};

std::string Joined(const std::vector<std::string>& versions) {
  std::string joined;
  for (const std::string& version : versions) joined += (joined.empty() ? "" : "、") + version;
  return joined;
}

}  // namespace

std::optional<std::string> EmbeddedRubyOf(std::string_view sketchup_version) {
  for (const auto& [release, ruby] : kEmbeddedRuby) {
    if (release == sketchup_version) return std::string(ruby);
  }
  return std::nullopt;
}

Compatibility CompatibilityOf(const ExtensionItem& item, std::string_view target_version) {
  if (!item.compiled) return {Fit::kFits, "兼容"};
  const auto ruby = EmbeddedRubyOf(target_version);
  if (!ruby) {
    return {Fit::kUnknown, "含编译部分，不知道 SketchUp " + std::string(target_version) +
                               " 使用哪个 Ruby 版本"};
  }
  if (item.ruby_versions.empty()) {
    return {Fit::kUnknown, "含编译部分，无法判断其 Ruby 版本"};
  }
  if (std::find(item.ruby_versions.begin(), item.ruby_versions.end(), *ruby) !=
      item.ruby_versions.end()) {
    return {Fit::kFits, "兼容"};
  }
  return {Fit::kMayNotLoad, "为 Ruby " + Joined(item.ruby_versions) + " 编译，SketchUp " +
                                std::string(target_version) + " 使用 Ruby " + *ruby +
                                "：可能无法加载"};
}

std::string_view FitKey(Fit fit) {
  switch (fit) {
    case Fit::kFits:
      return "fits";
    case Fit::kMayNotLoad:
      return "may_not_load";
    case Fit::kUnknown:
      return "unknown";
  }
  return "unknown";
}

}  // namespace tidewell
