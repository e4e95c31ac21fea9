/*
 * Builds the text of both updater scripts and clears away what a killed shell updater leaves. The
 * shell script and StagedProgramPath share one suffix, so RemoveStaleStagedProgram looks for
 * exactly the file the script writes. The batch script stages nothing: it moves the download
 * straight over the program.
 */
#include "update/updater_script.h"

#include <system_error>

namespace tidewell {
namespace {

constexpr std::string_view kStagedSuffix = ".qvl_update";

// The separator depends on text being non-empty, so a final empty entry gives a closing line end,
// while an empty first entry would vanish.
std::string JoinLines(std::initializer_list<std::string_view> lines, std::string_view line_end) {
  std::string text;
  for (const std::string_view line : lines) {
    if (!text.empty()) text += line_end;
    text += line;
  }
  return text;
}

}  // namespace

std::string WindowsUpdaterScript() {
  return JoinLines(
      {
          "@echo off",
          "chcp 65001 > nul",
          "title 澈岭环境同步工具 - 正在更新",
          "echo.",
          "echo   澈岭 SketchUp 环境同步工具",
          "echo   正在更新，请稍候......",
          "timeout /t 2 /nobreak > nul",
          "move /y \"%~1\" \"%~2\" > nul",
          "if %errorlevel% neq 0 (",
          "    del \"%~f0\"",
          "    exit /b",
          ")",
          "start \"\" \"%~2\"",
          "del \"%~f0\"",
      },
      "\r\n");
}

// Staging beside the program keeps mv a plain rename; the temporary folder may be on another file
// system, where mv would copy.
std::string PosixUpdaterScript() {
  return JoinLines(
      {
          "#!/bin/sh",
          "# Tidewell updater: $1 is the downloaded program, $2 the program file to replace.",
          "sleep 2",
          "staged=\"$2" + std::string(kStagedSuffix) + "\"",
          "if cp -f -- \"$1\" \"$staged\" && chmod +x \"$staged\" &&",
          "    mv -f -T -- \"$staged\" \"$2\"; then",
          "  rm -f -- \"$1\"",
          "  setsid \"$2\" </dev/null >/dev/null 2>&1 &",
          "  rm -f -- \"$0\"",
          "else",
          "  rm -f -- \"$staged\" \"$0\"",
          "  exit 1",
          "fi",
          "",
      },
      "\n");
}

std::filesystem::path StagedProgramPath(const std::filesystem::path& program) {
  std::filesystem::path staged = program;
  // Appends to the file name itself; /= would add a folder level.
  staged += kStagedSuffix;
  return staged;
}

void RemoveStaleStagedProgram(FileSystem& file_system, const std::filesystem::path& program) {
  const std::filesystem::path staged = StagedProgramPath(program);
  if (file_system.KindOf(staged, LinkHandling::kReport) != EntryKind::kFile) return;
  std::error_code error;
  // A time that cannot be read leaves the file in place.
  const auto changed = std::filesystem::last_write_time(staged, error);
  if (error || std::chrono::file_clock::to_sys(changed) >
                   std::chrono::system_clock::now() - kStagedProgramAge) {
    return;
  }
  (void)file_system.RemoveFile(staged);
}

}  // namespace tidewell
