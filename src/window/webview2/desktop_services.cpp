/*
 * Runs the system's open and save dialogs through COM and hands outside addresses to the Windows
 * shell. A dialog request goes through one dialog object: options, title, filters and proposed
 * path are set first, Show() then blocks until the user is done, and the chosen shell items are
 * turned into paths. Text is UTF-8 on the program's side and is converted at each Windows call. An
 * address is checked against the URL policy before the shell sees it.
 */
#include "window/webview2/desktop_services.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "base/path_text.h"
#include "platform/windows_text.h"
#include "shell/url_policy.h"

namespace tidewell {
namespace {

// Releases, at the end of its scope, the one reference an out parameter wrote into `pointer`, so
// the early returns below need no cleanup. Not to be copied: two holders would release the same
// reference twice.
template <typename Interface>
struct Released {
  Interface* pointer = nullptr;
  ~Released() {
    if (pointer) pointer->Release();
  }
};

// Empty when the item has no file system path. The shell allocates the name, so it is freed here
// once converted.
std::string ItemPath(IShellItem* item) {
  PWSTR path = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return {};
  std::string text = Utf8FromWide(path);
  CoTaskMemFree(path);
  return text;
}

// The filter list as the dialog wants it: "*.qvl" patterns, ';'-separated.
struct FilterSpecs {
  // `specs` holds bare pointers into the strings of the other two vectors, so all three must live
  // together and the strings must not change once `specs` is filled.
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
};

// Builds one pattern per filter: the extensions ".png" and "jpg" become "*.png;*.jpg", and "*"
// becomes "*.*".
void ApplyFilters(IFileDialog* dialog, const std::vector<FileFilter>& filters, FilterSpecs& held) {
  for (const FileFilter& filter : filters) {
    std::wstring pattern;
    for (std::string extension : filter.extensions) {
      if (extension.starts_with('.')) extension.erase(0, 1);
      if (!pattern.empty()) pattern += L';';
      pattern += extension == "*" ? L"*.*" : L"*." + WideFromUtf8(extension);
    }
    held.names.push_back(WideFromUtf8(filter.name));
    // A filter without extensions shows every file.
    held.patterns.push_back(pattern.empty() ? L"*.*" : pattern);
  }
  // A second loop, because push_back may move the strings and leave earlier c_str() pointers
  // dangling; by now both vectors have stopped growing.
  for (std::size_t i = 0; i < held.names.size(); ++i) {
    held.specs.push_back({held.names[i].c_str(), held.patterns[i].c_str()});
  }
  if (!held.specs.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(held.specs.size()), held.specs.data());
    if (!filters.front().extensions.empty() && filters.front().extensions.front() != "*") {
      dialog->SetDefaultExtension(WideFromUtf8(filters.front().extensions.front()).c_str());
    }
  }
}

}  // namespace

Json ShowFileDialog(HWND parent, FileDialogKind kind, const FileDialogOptions& options) {
  const bool open = kind == FileDialogKind::kOpen;
  Released<IFileDialog> dialog;
  if (FAILED(CoCreateInstance(open ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr,
                              CLSCTX_INPROC_SERVER,
                              open ? IID_IFileOpenDialog : IID_IFileSaveDialog,
                              reinterpret_cast<void**>(&dialog.pointer)))) {
    return nullptr;
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  // Starts from the dialog's own defaults, so the flags below add to them and do not replace them.
  dialog.pointer->GetOptions(&flags);
  // Only items with a file system path can be chosen, which ItemPath() needs, and browsing does
  // not change the process's current directory.
  flags |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR;
  if (open) {
    flags |= FOS_FILEMUSTEXIST;
    if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
  } else {
    flags |= FOS_OVERWRITEPROMPT;
  }
  dialog.pointer->SetOptions(flags);
  if (!options.title.empty()) dialog.pointer->SetTitle(WideFromUtf8(options.title).c_str());
  // Declared here so that the filter strings outlive ApplyFilters() and last until the dialog is
  // over.
  FilterSpecs held;
  ApplyFilters(dialog.pointer, options.filters, held);
  // For a save dialog, "C:\Work\plan.qvl" opens in C:\Work with plan.qvl filled in. When that
  // folder does not exist, or the path is a bare name, only the name is proposed.
  if (!open && !options.default_path.empty()) {
    const std::filesystem::path proposed = PathFromUtf8(options.default_path);
    std::error_code error;
    if (proposed.has_parent_path() &&
        std::filesystem::is_directory(proposed.parent_path(), error)) {
      Released<IShellItem> folder;
      if (SUCCEEDED(SHCreateItemFromParsingName(proposed.parent_path().c_str(), nullptr,
                                                IID_IShellItem,
                                                reinterpret_cast<void**>(&folder.pointer)))) {
        dialog.pointer->SetFolder(folder.pointer);
      }
    }
    dialog.pointer->SetFileName(proposed.filename().c_str());
  }
  if (FAILED(dialog.pointer->Show(parent))) return nullptr;  // cancelled, too

  // GetResults() belongs to IFileOpenDialog, not to the common IFileDialog, hence the query. An
  // array is returned even when a single file was chosen.
  if (open && options.multiple) {
    Released<IFileOpenDialog> open_dialog;
    Released<IShellItemArray> items;
    if (FAILED(dialog.pointer->QueryInterface(IID_IFileOpenDialog,
                                              reinterpret_cast<void**>(&open_dialog.pointer))) ||
        FAILED(open_dialog.pointer->GetResults(&items.pointer))) {
      return nullptr;
    }
    DWORD count = 0;
    items.pointer->GetCount(&count);
    Json chosen = Json::array();
    for (DWORD i = 0; i < count; ++i) {
      Released<IShellItem> item;
      // An item that cannot be fetched is left out, so the array may be shorter than `count`.
      if (SUCCEEDED(items.pointer->GetItemAt(i, &item.pointer))) {
        chosen.push_back(ItemPath(item.pointer));
      }
    }
    return chosen;
  }
  Released<IShellItem> item;
  if (FAILED(dialog.pointer->GetResult(&item.pointer))) return nullptr;
  return ItemPath(item.pointer);
}

Status OpenExternally(HWND parent, std::string_view uri) {
  // ShellExecuteW would start programs and open files as readily as web addresses, so the policy
  // has to decide first.
  if (!MayOpenExternally(uri)) return Error{"不支持打开此地址: " + std::string(uri)};
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(parent, L"open", WideFromUtf8(uri).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; the result is not a real handle.
  if (result <= 32) return Error{"无法打开链接: " + LastWindowsErrorText()};
  return Status::Ok();
}

}  // namespace tidewell
