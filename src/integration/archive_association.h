// What the association of backup archives (".qvl") is made of, as data.
//
// The fixed names, the success texts and the Windows registry form live here
// and nowhere else, so each desktop backend (freedesktop files here, the
// Windows registry there) only decides where they go.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidewell {

inline constexpr std::string_view kInstallFolderName = "Quorvel SketchUp Tidewell";
// The deployed program's file name without the platform's executable suffix.
inline constexpr std::string_view kDeployedProgramStem = "Quorvel_SketchUp_Tidewell_latest";
inline constexpr std::string_view kIconFileName = "qvlbackup.ico";
inline constexpr std::string_view kArchiveExtension = ".qvl";
inline constexpr std::string_view kProgId = "Quorvel.BackupFile";
inline constexpr std::string_view kFileTypeDescription = "澈岭集环境备份文件";

inline constexpr std::string_view kBindSucceeded = "已成功将 Tidewell 部署到系统并绑定为默认程序！";
inline constexpr std::string_view kUnbindSucceeded = "已成功取消 .qvl 文件的默认程序关联。";

// The message prefixes of the steps that register the association; each is
// followed by the system's error text.
inline constexpr std::string_view kClassesKeyFailed = "无法打开注册表 Classes 键: ";
inline constexpr std::string_view kExtensionFailed = "注册后缀失败: ";
inline constexpr std::string_view kProgIdFailed = "注册 ProgID 失败: ";
inline constexpr std::string_view kIconKeyFailed = "注册图标键失败: ";
inline constexpr std::string_view kOpenCommandFailed = "注册打开指令失败: ";

// The program that opens archives, and its icon.
struct ArchiveHandler {
  std::filesystem::path program;              // the deployed program file
  std::optional<std::filesystem::path> icon;  // the icon file, when there is one
};

// A path as text: its bytes with every invalid UTF-8 sequence made U+FFFD.
std::string PathText(const std::filesystem::path& path);

// `"<program>" --restore "%1"`: how Windows starts the program for an archive.
std::string OpenCommandText(const std::filesystem::path& program);

// `"<icon>"` when there is an icon file, otherwise `"<program>",0` (the
// program's first icon).
std::string DefaultIconText(const ArchiveHandler& handler);

// One key below HKEY_CURRENT_USER\Software\Classes with its default value
// (REG_SZ), and the message prefix for when the key cannot be created.
struct RegistryEntry {
  std::string key;  // "\"-separated
  std::string default_value;
  std::string_view failure_prefix;
};

// The keys the association writes, in the order they are written.
std::vector<RegistryEntry> ArchiveRegistryEntries(const ArchiveHandler& handler);

// The keys the removal deletes, each with no sub-keys at its turn, in order.
std::vector<std::string> ArchiveRegistryKeysToDelete();

}  // namespace tidewell
