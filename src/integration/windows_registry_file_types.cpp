// The current user's desktop on Windows: %LOCALAPPDATA% and the file types
// registered below HKEY_CURRENT_USER\Software\Classes.
#include "platform/windows_api.h"

#include "base/path_text.h"
#include "integration/file_type_registry.h"
#include "platform/environment_variables.h"
#include "platform/windows_text.h"

namespace tidewell {
namespace {

// Owns one open key and closes it when it goes out of scope. Copying is disabled because two
// owners would close the same handle twice. Use an object for a single Create or Open: another
// call would overwrite `key_` without closing the first handle.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_ != nullptr) ::RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Answers the system error code; 0 when the key is open.
  LSTATUS Create(HKEY parent, const std::string& path) {
    // This call opens the key if it exists and otherwise creates it with any missing parents, so
    // registering over an earlier registration works.
    return ::RegCreateKeyExW(parent, WideFromUtf8(path).c_str(), 0, nullptr,
                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  LSTATUS Open(HKEY parent, const std::string& path, REGSAM access) {
    return ::RegOpenKeyExW(parent, WideFromUtf8(path).c_str(), 0, access, &key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

constexpr char kClassesKey[] = "Software\\Classes";

class RegistryFileTypes final : public FileTypeRegistry {
 public:
  explicit RegistryFileTypes(ProcessRunner& runner) : runner_(runner) {}

  // Creates the keys in the order of the entry list, each relative to Software\Classes, and writes
  // its default value. The first key that cannot be created ends the loop with that entry's own
  // message; keys made before it stay.
  Status Register(const ArchiveHandler& handler) override {
    RegistryKey classes;
    if (const LSTATUS code = classes.Create(HKEY_CURRENT_USER, kClassesKey)) {
      return Error{std::string(kClassesKeyFailed) + WindowsErrorText(code)};
    }
    for (const RegistryEntry& entry : ArchiveRegistryEntries(handler)) {
      RegistryKey key;
      if (const LSTATUS code = key.Create(classes.get(), entry.key)) {
        return Error{std::string(entry.failure_prefix) + WindowsErrorText(code)};
      }
      // As with the other registry tools, a value that cannot be set is not
      // reported: the check afterwards tells.
      const std::wstring value = WideFromUtf8(entry.default_value);
      (void)::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    return Status::Ok();
  }

  // Looks at the default value of the extension key alone and accepts kProgId anywhere inside it,
  // so surrounding blanks do not matter. A missing key, a missing value or a type that is not text
  // answers false.
  bool IsRegistered() override {
    RegistryKey extension;
    if (extension.Open(HKEY_CURRENT_USER, std::string(kClassesKey) + "\\" + std::string(kArchiveExtension),
                       KEY_READ) != ERROR_SUCCESS) {
      return false;
    }
    DWORD type = 0, size = 0;
    // This first query passes no buffer and just learns the type and the size, which is in bytes.
    if (::RegQueryValueExW(extension.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ)) {
      return false;
    }
    // The extra character covers an odd byte count: 5 bytes give 5 / 2 + 1 = 3 characters, or 6
    // bytes.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegQueryValueExW(extension.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                           &size) != ERROR_SUCCESS) {
      return false;
    }
    // The second query has set `size` to the bytes really delivered. Stored strings may end in one
    // zero, several or none, so all trailing ones are removed.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    if (type == REG_MULTI_SZ) {
      // The zeros still inside separate the strings of a multi-string value; as line feeds they
      // leave one readable text.
      for (wchar_t& c : value) {
        if (c == L'\0') c = L'\n';
      }
    }
    return Utf8FromWide(value).find(kProgId) != std::string::npos;
  }

  // Plain deletions of keys without sub-keys, deepest first: a key that
  // another program extended (say, a sub-key below ".qvl") stays.
  void Unregister() override {
    RegistryKey classes;
    if (classes.Open(HKEY_CURRENT_USER, kClassesKey, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
      // The order of this list matters, because RegDeleteKeyW refuses a key that still has
      // sub-keys. Results are ignored, so a key that is already gone does not stop the others from
      // being deleted.
      for (const std::string& key : ArchiveRegistryKeysToDelete()) {
        (void)::RegDeleteKeyW(classes.get(), WideFromUtf8(key).c_str());
      }
    }
  }

  // A failed run is ignored: the registry has already been changed, and this does not undo it.
  void Refresh() override { (void)runner_.Run({"ie4uinit.exe", "-show"}); }

 private:
  // Held by reference, so the runner has to outlive this object.
  ProcessRunner& runner_;
};

}  // namespace

Result<UserDesktop> CurrentUserDesktop(FileSystem&, ProcessRunner& runner) {
  const auto local_app_data = GetEnvironmentVariable("LOCALAPPDATA");
  // An empty variable counts as missing; it would otherwise give an empty data folder.
  if (!local_app_data || local_app_data->empty()) return Error{"无法获取系统 LOCALAPPDATA 目录"};
  return UserDesktop{PathFromUtf8(*local_app_data), std::make_unique<RegistryFileTypes>(runner)};
}

}  // namespace tidewell
