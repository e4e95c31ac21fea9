// A scripted stand-in for the WebView2 runtime, for running the Windows
// window's own logic under Wine, which has no runtime. Built as
// EmbeddedBrowserWebView.dll and placed where an installed runtime's library
// lies; the program finds it through the runtime's registry record and starts
// it through its entry point, as it would a real one. Never shipped.
//
// It implements only what the program uses of the runtime's interfaces, and
// plays a page once the program navigates: the page is loaded (the program's
// navigation policy and its embedded files asked), its bridge posts messages
// exactly as the bridge script does (a quick command, a background command
// with progress, a window call, a call from a foreign origin), a foreign
// address is navigated to and opened as a new window, the system's close is
// offered to the page, which takes it, and the page finally closes the
// window. Every answer and request of the program is written, one line each
// in the order they happen, to the file TIDEWELL_STANDIN_RECORD names; the
// test compares the whole record with what the program must do.
//
// Everything runs on the program's window thread, driven by a thread timer
// the program's own message loop dispatches, as a runtime raises its events.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "window/webview2/webview2_interfaces.h"

namespace {

namespace wv = tidewell::webview2;
using Json = nlohmann::json;

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// size. The explicit length keeps a terminator out of the result, so one wide "é" gives a two-byte
// string. Empty text returns early because the API treats a length of zero as an error.
std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// The mirror of Utf8, with the same two passes and the same early return. The sizes differ by
// script: the six UTF-8 bytes of "窗口" become two wide characters.
std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// A string the program frees with CoTaskMemFree, as the runtime's are.
LPWSTR TaskString(std::wstring_view text) {
  // A string_view carries no terminator, so room for one is added and it is written by hand: "ab"
  // takes three wide characters, six bytes.
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  text.copy(copy, text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// The file is opened once, by the first line recorded, and stays open for the rest of the run;
// "wb" empties an old record and keeps line ends as a bare \n. Without the variable, or when the
// file cannot be opened, lines go to stderr. Each line is flushed at once, so what was recorded
// survives a process that ends abruptly.
void Record(const std::string& line) {
  static FILE* file = [] {
    wchar_t path[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"TIDEWELL_STANDIN_RECORD", path, MAX_PATH) == 0) return stderr;
    FILE* opened = _wfopen(path, L"wb");
    return opened != nullptr ? opened : stderr;
  }();
  std::fprintf(file, "%s\n", line.c_str());
  std::fflush(file);
}

// Reference counting and QueryInterface for one interface (and its bases).
template <typename Interface, typename... Bases>
class Object : public Interface {
 public:
  // Answers for IUnknown, the interface itself and each listed base; with no bases the fold over
  // || is simply false. One pointer serves them all because the interfaces form a single
  // inheritance chain. A successful answer adds a reference that the caller must release, and a
  // refused one clears the caller's pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::kIid) ||
        (IsEqualIID(iid, Bases::kIid) || ...)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Virtual so that `delete this` in Release reaches the derived destructor, which for the
  // resource event arguments gives back the request and the response they hold.
  virtual ~Object() = default;

 private:
  // Starts at one: whoever calls new owns that reference and must release it. The count is a plain
  // integer, which is enough only while every caller stays on the window thread.
  ULONG references_ = 1;
};

// Fills an interface slot that the play does not need. The `override` compiles only if the
// interface header declares that method without parameters, so giving a slot its real signature
// there means writing a full method here.
#define NOT_USED(name) \
  HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

// Holds one reference.
template <typename Interface>
struct Held {
  // Keeps a program's handler alive after the call that passed it has returned, both in the lists
  // of Page and in queued tasks. It has to be copyable because std::function accepts only copyable
  // captures.
  Interface* pointer = nullptr;
  Held() = default;
  explicit Held(Interface* borrowed) : pointer(borrowed) {
    if (pointer) pointer->AddRef();
  }
  Held(const Held& other) : Held(other.pointer) {}
  // Takes its argument by value, so the copy has already added its reference before the swap; the
  // old pointer leaves with `other` and is released there. Assigning a Held to itself therefore
  // never drops the last reference.
  Held& operator=(Held other) {
    std::swap(pointer, other.pointer);
    return *this;
  }
  ~Held() {
    if (pointer) pointer->Release();
  }
  Interface* operator->() const { return pointer; }
  explicit operator bool() const { return pointer != nullptr; }
};

class WebResourceResponse final : public Object<wv::ICoreWebView2WebResourceResponse> {
 public:
  WebResourceResponse(int status, std::wstring headers, std::string content)
      : status(status), headers(std::move(headers)), content(std::move(content)) {}
  // Public because RequestResource reads them straight from the object when it writes its line,
  // without going through the interface.
  int status;
  std::wstring headers;
  std::string content;
};

class WebResourceRequest final : public Object<wv::ICoreWebView2WebResourceRequest> {
 public:
  explicit WebResourceRequest(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskString(uri_);
    return S_OK;
  }

 private:
  std::wstring uri_;
};

class WebResourceRequestedEventArgs final
    : public Object<wv::ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // The request's initial reference belongs to these arguments until the destructor releases it. A
  // program that keeps the request longer does so through the reference get_Request adds.
  explicit WebResourceRequestedEventArgs(std::wstring uri)
      : request_(new WebResourceRequest(std::move(uri))) {}
  ~WebResourceRequestedEventArgs() override {
    request_->Release();
    if (response) response->Release();
  }
  HRESULT STDMETHODCALLTYPE get_Request(wv::ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_;
    return S_OK;
  }
  NOT_USED(get_Response)
  HRESULT STDMETHODCALLTYPE put_Response(wv::ICoreWebView2WebResourceResponse* given) override {
    // The new response gains its reference before the old one loses its own. If the program sets
    // the same response twice, the count goes up by one and back down, where the other order could
    // delete the object in between. Null clears the response.
    if (given) given->AddRef();
    if (response) response->Release();
    // The cast holds only for objects made by Environment::CreateWebResourceResponse, so a
    // response the program implemented itself must not be passed here.
    response = static_cast<WebResourceResponse*>(given);
    return S_OK;
  }

  WebResourceResponse* response = nullptr;

 private:
  WebResourceRequest* request_;
};

class WebMessageReceivedEventArgs final
    : public Object<wv::ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // The source is given separately from the message, so PostCall can send a well-formed call that
  // claims another origin and the program has only get_Source to tell it apart.
  WebMessageReceivedEventArgs(std::wstring source, std::wstring message)
      : source_(std::move(source)), message_(std::move(message)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = TaskString(source_);
    return S_OK;
  }
  NOT_USED(get_WebMessageAsJson)
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) override {
    *message = TaskString(message_);
    return S_OK;
  }

 private:
  std::wstring source_;
  std::wstring message_;
};

class NavigationStartingEventArgs final
    : public Object<wv::ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationStartingEventArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskString(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
    *user_initiated = FALSE;  // a script's or a redirect's: never opened outside
    return S_OK;
  }
  NOT_USED(get_IsRedirected)
  NOT_USED(get_RequestHeaders)
  NOT_USED(get_Cancel)
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    // Only noted here; StartNavigation reads it once all handlers have returned, so with several
    // handlers the last value set counts.
    cancel = value;
    return S_OK;
  }

  BOOL cancel = FALSE;

 private:
  std::wstring uri_;
};

class NewWindowRequestedEventArgs final
    : public Object<wv::ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowRequestedEventArgs(std::wstring uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = TaskString(uri_);
    return S_OK;
  }
  NOT_USED(put_NewWindow)
  NOT_USED(get_NewWindow)
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  NOT_USED(get_Handled)
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* user_initiated) override {
    *user_initiated = FALSE;
    return S_OK;
  }

  BOOL handled = FALSE;

 private:
  std::wstring uri_;
};

// The page the stand-in plays, and what it saw of the program.
struct Page {
  // Set when the program asks for a controller. The play later posts WM_CLOSE to this window and
  // checks whether it still exists.
  HWND parent = nullptr;
  std::wstring bridge_script;
  std::wstring navigated;
  std::vector<std::wstring> resource_filters;
  std::vector<Held<wv::ICoreWebView2NavigationStartingEventHandler>> navigation_handlers;
  std::vector<Held<wv::ICoreWebView2NewWindowRequestedEventHandler>> new_window_handlers;
  std::vector<Held<wv::ICoreWebView2WebResourceRequestedEventHandler>> resource_handlers;
  std::vector<Held<wv::ICoreWebView2WebMessageReceivedEventHandler>> message_handlers;
  // Calls the page waits for; answered ones leave.
  std::vector<std::uint64_t> waiting;
  // The last progress detail since the last answer, if any.
  Json progress;
  // Set by ExecuteScript when the program offers the close to the page; a step of the play waits
  // for it.
  bool close_asked = false;
  // Steps left to play; each runs on a timer tick once `ready` allows it.
  std::deque<std::function<bool()>> steps;
};

// Shared by the web view, the environment and the timer callback. It needs no lock because all of
// them run on the window thread.
Page page;

bool MatchesFilter(std::wstring_view uri, std::wstring_view filter) {
  if (filter.ends_with(L'*')) return uri.starts_with(filter.substr(0, filter.size() - 1));
  return uri == filter;
}

class WebView;
// Declared ahead of its class because the controller and the play's functions hand it to the
// program. The entry point sets it before any step is queued, so steps can rely on it.
WebView* web_view = nullptr;

class WebView final : public Object<wv::ICoreWebView2> {
 public:
  NOT_USED(get_Settings)
  NOT_USED(get_Source)
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  NOT_USED(NavigateToString)
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      wv::ICoreWebView2NavigationStartingEventHandler* handler,
      wv::EventRegistrationToken* token) override {
    page.navigation_handlers.emplace_back(handler);
    // Each event has its own fixed token value, 1 to 4. Nothing looks a token up again, since the
    // matching remove methods are not implemented and handlers stay registered.
    token->value = 1;
    return S_OK;
  }
  NOT_USED(remove_NavigationStarting)
  NOT_USED(add_ContentLoading)
  NOT_USED(remove_ContentLoading)
  NOT_USED(add_SourceChanged)
  NOT_USED(remove_SourceChanged)
  NOT_USED(add_HistoryChanged)
  NOT_USED(remove_HistoryChanged)
  NOT_USED(add_NavigationCompleted)
  NOT_USED(remove_NavigationCompleted)
  NOT_USED(add_FrameNavigationStarting)
  NOT_USED(remove_FrameNavigationStarting)
  NOT_USED(add_FrameNavigationCompleted)
  NOT_USED(remove_FrameNavigationCompleted)
  NOT_USED(add_ScriptDialogOpening)
  NOT_USED(remove_ScriptDialogOpening)
  NOT_USED(add_PermissionRequested)
  NOT_USED(remove_PermissionRequested)
  NOT_USED(add_ProcessFailed)
  NOT_USED(remove_ProcessFailed)
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(LPCWSTR script,
                                                                IUnknown*) override {
    // Scripts are appended, so PlayPage searches the text of all of them together, whichever call
    // brought which part. The second argument is ignored and hears of no completion.
    page.bridge_script += script ? script : L"";
    return S_OK;
  }
  NOT_USED(RemoveScriptToExecuteOnDocumentCreated)
  HRESULT STDMETHODCALLTYPE ExecuteScript(
      LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  NOT_USED(CapturePreview)
  NOT_USED(Reload)
  NOT_USED(PostWebMessageAsJson)
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR message) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      wv::ICoreWebView2WebMessageReceivedEventHandler* handler,
      wv::EventRegistrationToken* token) override {
    page.message_handlers.emplace_back(handler);
    token->value = 2;
    return S_OK;
  }
  NOT_USED(remove_WebMessageReceived)
  NOT_USED(CallDevToolsProtocolMethod)
  NOT_USED(get_BrowserProcessId)
  NOT_USED(get_CanGoBack)
  NOT_USED(get_CanGoForward)
  NOT_USED(GoBack)
  NOT_USED(GoForward)
  NOT_USED(GetDevToolsProtocolEventReceiver)
  NOT_USED(Stop)
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      wv::ICoreWebView2NewWindowRequestedEventHandler* handler,
      wv::EventRegistrationToken* token) override {
    page.new_window_handlers.emplace_back(handler);
    token->value = 3;
    return S_OK;
  }
  NOT_USED(remove_NewWindowRequested)
  NOT_USED(add_DocumentTitleChanged)
  NOT_USED(remove_DocumentTitleChanged)
  NOT_USED(get_DocumentTitle)
  NOT_USED(AddHostObjectToScript)
  NOT_USED(RemoveHostObjectFromScript)
  NOT_USED(OpenDevToolsWindow)
  NOT_USED(add_ContainsFullScreenElementChanged)
  NOT_USED(remove_ContainsFullScreenElementChanged)
  NOT_USED(get_ContainsFullScreenElement)
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      wv::ICoreWebView2WebResourceRequestedEventHandler* handler,
      wv::EventRegistrationToken* token) override {
    page.resource_handlers.emplace_back(handler);
    token->value = 4;
    return S_OK;
  }
  NOT_USED(remove_WebResourceRequested)
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          wv::WebResourceContext) override {
    page.resource_filters.emplace_back(uri);
    return S_OK;
  }
};

// Names the older controller interface as a base, so the program can ask for either version and
// gets the same object.
class Controller final : public Object<wv::ICoreWebView2Controller2, wv::ICoreWebView2Controller> {
 public:
  NOT_USED(get_IsVisible)
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return S_OK; }
  NOT_USED(get_Bounds)
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
  NOT_USED(get_ZoomFactor)
  NOT_USED(put_ZoomFactor)
  NOT_USED(add_ZoomFactorChanged)
  NOT_USED(remove_ZoomFactorChanged)
  NOT_USED(SetBoundsAndZoomFactor)
  HRESULT STDMETHODCALLTYPE MoveFocus(wv::MoveFocusReason) override { return S_OK; }
  NOT_USED(add_MoveFocusRequested)
  NOT_USED(remove_MoveFocusRequested)
  NOT_USED(add_GotFocus)
  NOT_USED(remove_GotFocus)
  NOT_USED(add_LostFocus)
  NOT_USED(remove_LostFocus)
  NOT_USED(add_AcceleratorKeyPressed)
  NOT_USED(remove_AcceleratorKeyPressed)
  NOT_USED(get_ParentWindow)
  NOT_USED(put_ParentWindow)
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    Record("web view closed");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(wv::ICoreWebView2** result) override {
    web_view->AddRef();
    *result = web_view;
    return S_OK;
  }
  NOT_USED(get_DefaultBackgroundColor)
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(wv::Color) override { return S_OK; }
};

// Runs `task` on the window thread once the current event has returned, as
// the runtime answers asynchronously.
void Later(std::function<void()> task) {
  // Goes to the front so that an answer comes on the next tick, before the rest of the play. Two
  // tasks queued during the same event therefore run in reverse order. A step that queues a task
  // must itself return true, or Tick puts that step back in front of the task and it waits behind
  // it.
  page.steps.push_front([task = std::move(task)] {
    task();
    return true;
  });
}

class Environment final : public Object<wv::ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, wv::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    page.parent = parent;
    Record(std::string("web view asked for ") + (IsWindow(parent) ? "a window" : "no window"));
    // The handler is held because the program may drop its own reference as soon as this call
    // returns. The same goes for the other handlers that answer through Later.
    Later([handler = Held(handler)] {
      auto* controller = new Controller;
      handler->Invoke(S_OK, controller);
      // Gives up the reference from new. The controller lives on only if the program added one of
      // its own during Invoke.
      controller->Release();
    });
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(
      IStream* content, int status, LPCWSTR, LPCWSTR headers,
      wv::ICoreWebView2WebResourceResponse** response) override {
    std::string bytes;
    if (content != nullptr) {
      char buffer[4096];
      ULONG read = 0;
      // A stream may report its end as a success with zero bytes read, so both conditions are
      // needed. Content of 10,000 bytes arrives as 4096, 4096 and 1808, and the next read ends the
      // loop. Reading begins at the stream's current position, and no stream at all gives an empty
      // body.
      while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &read)) && read > 0) {
        bytes.append(buffer, read);
      }
    }
    *response = new WebResourceResponse(status, headers ? headers : L"", std::move(bytes));
    return S_OK;
  }
};

// --- The page's play --------------------------------------------------------

constexpr wchar_t kAppSource[] = L"https://app.tidewell.example/index.html";

// Asks the handlers only when a registered filter covers the address. They answer during Invoke,
// so the response can be read right afterwards. For an HTML page the line leaves out the size, so
// editing the page's text does not change the record, while other content is listed with its exact
// byte count.
void RequestResource(const std::wstring& uri) {
  bool filtered = false;
  for (const auto& filter : page.resource_filters) filtered = filtered || MatchesFilter(uri, filter);
  if (!filtered) return Record("resource " + Utf8(uri) + ": left to the network");
  auto* args = new WebResourceRequestedEventArgs(uri);
  for (const auto& handler : page.resource_handlers) handler->Invoke(web_view, args);
  std::string line = "resource " + Utf8(uri) + ": ";
  if (args->response == nullptr) {
    line += "no response";
  } else {
    const WebResourceResponse& response = *args->response;
    line += std::to_string(response.status) + ", " + Utf8(response.headers);
    if (response.content.starts_with("<!DOCTYPE html>") ||
        response.content.starts_with("<!doctype html>")) {
      line += ", an HTML page";
    } else {
      line += ", " + std::to_string(response.content.size()) + " bytes";
    }
  }
  // Must come after the line is built, because the arguments own the reference that keeps the
  // response alive.
  args->Release();
  Record(line);
}

// Asks and records the verdict, nothing more: an allowed navigation loads no page, and the play
// decides by itself what is requested next.
void StartNavigation(const std::wstring& uri) {
  auto* args = new NavigationStartingEventArgs(uri);
  for (const auto& handler : page.navigation_handlers) handler->Invoke(web_view, args);
  Record("navigation to " + Utf8(uri) + ": " + (args->cancel ? "refused" : "allowed"));
  args->Release();
}

void RequestNewWindow(const std::wstring& uri) {
  auto* args = new NewWindowRequestedEventArgs(uri);
  for (const auto& handler : page.new_window_handlers) handler->Invoke(web_view, args);
  Record("new window for " + Utf8(uri) + ": " + (args->handled ? "handled" : "left to the runtime"));
  args->Release();
}

// Posts one call as the bridge script does: {"id": N, "message": <text>}.
void PostCall(std::uint64_t id, const Json& message, const wchar_t* source = kAppSource) {
  // The id is noted before any handler runs, because the program may reply from within Invoke.
  // Noted afterwards, such a reply would be recorded as going to no call, and the id would stay in
  // the list and stall the step that waits for it to empty.
  page.waiting.push_back(id);
  // The message is serialised twice, since the bridge carries it as text: call 3 is sent as
  // {"id":3,"message":"{\"name\":\"window.setSize\",...}"}.
  const std::string text = Json{{"id", id}, {"message", message.dump()}}.dump();
  auto* args = new WebMessageReceivedEventArgs(source, Wide(text));
  for (const auto& handler : page.message_handlers) handler->Invoke(web_view, args);
  args->Release();
}

Json Invoke(const std::string& command, const Json& args) {
  return {{"name", "invoke"}, {"payload", {{"command", command}, {"args", args}}}};
}

std::string BackupArchive() {
  wchar_t path[MAX_PATH] = {};
  // The buffer starts zeroed, so without the variable the path is simply empty.
  GetEnvironmentVariableW(L"TIDEWELL_STANDIN_BACKUP", path, MAX_PATH);
  return Utf8(path);
}

// Only queues the steps; Navigate returns before the first of them runs. They are appended, so a
// second navigation would add another full play behind what is left of the first.
void PlayPage() {
  // The page loads: its navigation, its files, one the program does not have.
  page.steps.push_back([] {
    Record(std::string("bridge script before the page: ") +
           (page.bridge_script.find(L"window.chrome.webview") != std::wstring::npos &&
                    page.bridge_script.find(L"'nativeShell'") != std::wstring::npos
                ? "yes"
                : "no"));
    StartNavigation(page.navigated);
    RequestResource(page.navigated);
    RequestResource(L"https://app.tidewell.example/no-such-file.js");
    RequestResource(L"https://cdn.example/library.js");
    return true;
  });
  // The page's calls, sent at once as a page may: the background one answers
  // after the others.
  page.steps.push_back([] {
    // All five calls go out within one tick, so the program must keep them apart by id. Call 4
    // asks for a width of 0 and call 5 comes from a foreign origin, yet both count as waiting like
    // the others.
    PostCall(1, Invoke("get_app_version", Json::object()));
    PostCall(2, Invoke("create_backup", {{"suVersion", "2025"},
                                         {"backupPlugins", true},
                                         {"backupShortcuts", true},
                                         {"backupEnv", true},
                                         {"desc", "窗口测试"},
                                         {"outputPath", BackupArchive()},
                                         {"creatorVersion", "0.5.7"},
                                         {"useCompression", true},
                                         {"pluginsCount", 0},
                                         {"shortcutsCount", 0},
                                         {"envCount", 0}}));
    PostCall(3, {{"name", "window.setSize"}, {"payload", {{"width", 720}, {"height", 580}}}});
    PostCall(4, {{"name", "window.setSize"}, {"payload", {{"width", 0}, {"height", 580}}}});
    PostCall(5, Invoke("get_app_version", Json::object()), L"https://evil.example/");
    return true;
  });
  // Holds the play until calls 1 to 5 have each had a reply, the refused ones included. A call
  // that is never answered stops everything after it.
  page.steps.push_back([] { return page.waiting.empty(); });
  // Away from the app: a script's navigation and a new window.
  page.steps.push_back([] {
    StartNavigation(L"https://evil.example/phish.html");
    RequestNewWindow(L"https://evil.example/popup.html");
    return true;
  });
  // The system's close: offered to the page, which takes it (a backup runs).
  page.steps.push_back([] {
    // Posted, not sent, so the program's message loop handles the close after this tick has
    // returned, as it would a click on the close button.
    PostMessageW(page.parent, WM_CLOSE, 0, 0);
    return true;
  });
  // The page's answer was queued in front of this step, so the program has heard `false` before
  // the next step looks at whether its window is still open.
  page.steps.push_back([] { return page.close_asked; });
  page.steps.push_back([] {
    Record(std::string("window after the page took the close: ") +
           (IsWindow(page.parent) ? "open" : "gone"));
    PostCall(6, {{"name", "window.close"}});
    return true;
  });
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  // One step per tick; a step that is not ready yet stays first.
  if (page.steps.empty()) return;
  // The step leaves the queue before it runs, because it may lead to Later putting a task at the
  // front. If it were still there, the pop afterwards would remove that task instead. It also
  // keeps a tick from a nested message loop from running the same step twice.
  std::function<bool()> step = std::move(page.steps.front());
  page.steps.pop_front();
  if (!step()) page.steps.push_front(std::move(step));
}

HRESULT STDMETHODCALLTYPE WebView::Navigate(LPCWSTR uri) {
  page.navigated = uri ? uri : L"";
  Record("navigate to " + Utf8(page.navigated));
  PlayPage();
  return S_OK;
}

// Sorts scripts into three kinds: progress is kept for the next reply, a close request is
// answered, and anything else is recorded word for word. Only the close request's handler is
// called, and a close request without a handler counts as an ordinary script.
HRESULT STDMETHODCALLTYPE WebView::ExecuteScript(
    LPCWSTR script, wv::ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  const std::string text = Utf8(script ? script : L"");
  constexpr std::string_view kProgress =
      "window.dispatchEvent(new CustomEvent('tidewell:progress', {detail: ";
  constexpr std::string_view kProgressEnd = "}))";  // closes {detail: ...}, the event, the call
  if (text.starts_with(kProgress) && text.ends_with(kProgressEnd)) {
    // Cuts out the text between the fixed start and end: a script ending in {"bytesDone":5}}))
    // loses its last three characters and leaves {"bytesDone":5}. The final `false` turns
    // exceptions off, so bad JSON becomes a discarded value that can be recorded.
    const Json detail = Json::parse(
        text.substr(kProgress.size(), text.size() - kProgress.size() - kProgressEnd.size()),
        nullptr, false);
    if (detail.is_discarded()) {
      Record("progress script unreadable: " + text);
    } else {
      // Each update replaces the one before without a line of its own. How many arrive depends on
      // timing, and the record has to be the same on every run.
      page.progress = detail;
    }
  } else if (text.find("'tidewell:close-request'") != std::string::npos && handler != nullptr) {
    Record("close request offered to the page");
    page.close_asked = true;
    // The page prevents it: dispatchEvent answers false.
    Later([handler = Held(handler)] { handler->Invoke(S_OK, L"false"); });
  } else {
    Record("script: " + text);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::PostWebMessageAsString(LPCWSTR message) {
  const Json posted = Json::parse(Utf8(message ? message : L""), nullptr, false);
  // The object test comes first, as the later ones look up keys. An id that is negative or text
  // counts as unreadable, and so does a reply that is not a string.
  if (!posted.is_object() || !posted.contains("id") || !posted["id"].is_number_unsigned() ||
      !posted.contains("reply") || !posted["reply"].is_string()) {
    Record("unreadable message to the page: " + Utf8(message ? message : L""));
    return S_OK;
  }
  const auto id = posted["id"].get<std::uint64_t>();
  std::string line = "reply " + std::to_string(id);
  // An answered id leaves the list, so a second reply to call 1 reads "reply 1 (to no call)", as
  // does one to an id the page never used.
  if (std::erase(page.waiting, id) == 0) line += " (to no call)";
  // Progress is attached to whichever reply comes next, whatever its id, so an update sent before
  // an unrelated reply shows up on that reply's line.
  if (!page.progress.is_null()) {
    const Json& p = page.progress;
    const auto count = [&p](const char* key) { return p.value(key, std::uint64_t{0}); };
    // Missing counters read as 0. With 3 of 3 entries and 900 of 900 bytes the progress is
    // complete and only the command is named; 2 of 3 entries, or 0 of 0, is incomplete and the
    // whole detail is written out.
    const bool complete = count("entriesTotal") > 0 &&
                          count("entriesDone") == count("entriesTotal") &&
                          count("bytesDone") == count("bytesTotal");
    line += " after " + (complete ? "complete progress of " + p.value("command", std::string("?"))
                                  : "incomplete progress " + p.dump());
    // Cleared so that the next reply does not report the same progress again.
    page.progress = nullptr;
  }
  Record(line + ": " + posted["reply"].get<std::string>());
  return S_OK;
}

}  // namespace

// The runtime library's entry point, as the program calls it.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool first, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  // Only the end of the path is judged, so the record does not vary with the user or machine whose
  // folder it is.
  const bool own_data = user_data_folder != nullptr &&
                        std::wstring_view(user_data_folder).ends_with(L"\\WebView2");
  Record(std::string("environment started: ") + (first ? "true" : "false") + ", " +
         (runtime_kind == 0 ? "installed runtime" : "fixed runtime") + ", " +
         (own_data ? "own user data folder" : "other user data folder") + ", " +
         (options ? "options" : "no options"));
  // Exists before the timer starts and before the environment is handed over, since later steps
  // pass it on without checking it.
  web_view = new WebView;
  // With no window this is a thread timer: Tick is called when the program's message loop
  // dispatches WM_TIMER, about every 10 ms. Nothing of the play moves while that loop is not
  // running.
  SetTimer(nullptr, 0, 10, Tick);
  Later([handler = Held(handler)] {
    auto* environment = new Environment;
    handler->Invoke(S_OK, environment);
    environment->Release();
  });
  return S_OK;
}
