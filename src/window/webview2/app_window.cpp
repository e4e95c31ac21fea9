#include "window/webview2/app_window.h"

#include <shlwapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/app_config.h"
#include "integration/archive_association.h"
#include "platform/environment_variables.h"
#include "platform/windows_text.h"
#include "shell/bridge_protocol.h"
#include "shell/ui_files.h"
#include "shell/url_policy.h"
#include "window/webview2/desktop_services.h"

namespace tidewell {
namespace {

constexpr wchar_t kWindowClass[] = L"TidewellWindow";
// A task from another thread, carried in the message's LPARAM.
constexpr UINT kRunTask = WM_APP + 1;
constexpr int kWidth = 860;
constexpr int kHeight = 685;

using webview2::ICoreWebView2;

std::string TakeText(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = Utf8FromWide(text);
  CoTaskMemFree(text);
  return utf8;
}

// The address a navigation or a new window asks for.
template <typename Args>
std::string RequestedUri(Args* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  return TakeText(uri);
}

// A link the user followed out of the page opens in the default browser;
// scripts and redirects get nowhere. A failure only reaches the log.
template <typename Args>
void OpenIfFollowed(HWND hwnd, Args* args, const std::string& target) {
  BOOL followed = FALSE;
  args->get_IsUserInitiated(&followed);
  if (!followed || !MayOpenExternally(target)) return;
  const Status opened = OpenExternally(hwnd, target);
  if (!opened.ok()) std::fprintf(stderr, "tidewell: %s\n", opened.message().c_str());
}

int Scaled(HWND hwnd, int logical) {
  return MulDiv(logical, static_cast<int>(GetDpiForWindow(hwnd)), 96);
}

// Where the runtime keeps the web view's data: beside the installed program
// in the user's local data folder, not beside the executable, which may sit
// anywhere (a download folder, a read-only share).
std::wstring UserDataFolder() {
  const auto local = GetEnvironmentVariable("LOCALAPPDATA");
  if (!local || local->empty()) return {};
  return WideFromUtf8(*local) + L"\\" + WideFromUtf8(kInstallFolderName) + L"\\WebView2";
}

}  // namespace

AppWindow::AppWindow(EnvironmentStarter start_environment)
    : start_environment_(std::move(start_environment)) {}

AppWindow::~AppWindow() {
  if (controller_) controller_->Close();
}

bool AppWindow::Create(std::function<void()> ready) {
  ready_ = std::move(ready);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_DROPSHADOW;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) == 0) return false;

  // No frame: the page draws its own title bar. The system menu and the
  // minimise box keep the task bar's close and minimise.
  const HWND hwnd =
      CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, WideFromUtf8(app_config::kWindowTitle).c_str(),
                      WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT, CW_USEDEFAULT, kWidth,
                      kHeight, nullptr, nullptr, instance, this);
  if (hwnd == nullptr) return false;
  SetSize({kWidth, kHeight});
  ShowWindow(hwnd, SW_SHOWNORMAL);

  const std::wstring data_folder = UserDataFolder();
  auto* handler = MakeHandler<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                              HRESULT, webview2::ICoreWebView2Environment*>(
      [this](HRESULT result, webview2::ICoreWebView2Environment* environment) {
        return OnEnvironment(result, environment);
      });
  const HRESULT started =
      start_environment_(data_folder.empty() ? nullptr : data_folder.c_str(), handler);
  handler->Release();
  if (FAILED(started)) Fail("cannot start the WebView2 runtime");
  return true;
}

HRESULT AppWindow::OnEnvironment(HRESULT result, webview2::ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    Fail("the WebView2 runtime did not start");
    return S_OK;
  }
  environment_ = ComPtr<webview2::ICoreWebView2Environment>::Borrow(environment);
  auto* handler = MakeHandler<webview2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                              HRESULT, webview2::ICoreWebView2Controller*>(
      [this](HRESULT created, webview2::ICoreWebView2Controller* controller) {
        return OnController(created, controller);
      });
  if (FAILED(environment->CreateCoreWebView2Controller(hwnd_, handler))) {
    Fail("cannot create the web view");
  }
  handler->Release();
  return S_OK;
}

HRESULT AppWindow::OnController(HRESULT result, webview2::ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr || hwnd_ == nullptr) {
    Fail("the web view was not created");
    return S_OK;
  }
  controller_ = ComPtr<webview2::ICoreWebView2Controller>::Borrow(controller);
  if (FAILED(controller->get_CoreWebView2(web_view_.Put())) || !web_view_) {
    Fail("the web view has no content");
    return S_OK;
  }
  FitWebView();
  controller->put_IsVisible(TRUE);
  webview2::EventRegistrationToken token{};

  // The page's files: every request for the app's host, answered here.
  const std::wstring filter = WideFromUtf8(std::string(kWebView2AppOrigin.scheme) + "://" +
                                           std::string(kWebView2AppOrigin.host) + "/*");
  web_view_->AddWebResourceRequestedFilter(filter.c_str(), webview2::kWebResourceContextAll);
  auto* serve = MakeHandler<webview2::ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            webview2::ICoreWebView2WebResourceRequestedEventArgs*>(
      [this](ICoreWebView2*, webview2::ICoreWebView2WebResourceRequestedEventArgs* args) {
        ServeUiFile(args);
        return S_OK;
      });
  web_view_->add_WebResourceRequested(serve, &token);
  serve->Release();

  // The window stays on the app's origin.
  auto* navigate = MakeHandler<webview2::ICoreWebView2NavigationStartingEventHandler,
                               ICoreWebView2*, webview2::ICoreWebView2NavigationStartingEventArgs*>(
      [this](ICoreWebView2*, webview2::ICoreWebView2NavigationStartingEventArgs* args) {
        const std::string target = RequestedUri(args);
        if (MayNavigateTo(target, kWebView2AppOrigin)) return S_OK;
        args->put_Cancel(TRUE);
        OpenIfFollowed(hwnd_, args, target);
        return S_OK;
      });
  web_view_->add_NavigationStarting(navigate, &token);
  navigate->Release();

  auto* new_window =
      MakeHandler<webview2::ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                  webview2::ICoreWebView2NewWindowRequestedEventArgs*>(
          [this](ICoreWebView2*, webview2::ICoreWebView2NewWindowRequestedEventArgs* args) {
            args->put_Handled(TRUE);  // never a second window
            OpenIfFollowed(hwnd_, args, RequestedUri(args));
            return S_OK;
          });
  web_view_->add_NewWindowRequested(new_window, &token);
  new_window->Release();

  // The page's way to the program (window.nativeShell), in every document
  // before the page's own scripts run.
  web_view_->AddScriptToExecuteOnDocumentCreated(WideFromUtf8(NativeShellScript()).c_str(),
                                                 nullptr);
  if (ready_) ready_();
  web_view_->Navigate(WideFromUtf8(AppEntryUri(kWebView2AppOrigin)).c_str());
  return S_OK;
}

// Serves the embedded front end; paths not in the table get an empty 404.
void AppWindow::ServeUiFile(webview2::ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<webview2::ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.Put())) || !request) return;
  LPWSTR uri = nullptr;
  request->get_Uri(&uri);
  const std::string path = AppRequestPath(TakeText(uri), kWebView2AppOrigin);
  const EmbeddedFile* file = path.empty() ? nullptr : FindUiFile(EmbeddedUiFiles(), path);
  std::string content;
  int status = 404;
  std::wstring headers = L"Content-Type: text/plain";
  if (file != nullptr) {
    auto inflated = InflateGzip(file->gzip_data);
    if (inflated.ok()) {
      content = std::move(*inflated);
      status = 200;
      const std::string type(MimeTypeForPath(file->path));
      headers = L"Content-Type: " +
                WideFromUtf8(type.starts_with("text/") ? type + "; charset=utf-8" : type);
    } else {
      status = 500;
    }
  }
  // The stream keeps its own copy of the bytes.
  ComPtr<IStream> stream(SHCreateMemStream(reinterpret_cast<const BYTE*>(content.data()),
                                           static_cast<UINT>(content.size())));
  ComPtr<webview2::ICoreWebView2WebResourceResponse> response;
  if (!stream || FAILED(environment_->CreateWebResourceResponse(
                     stream.get(), status, status == 200 ? L"OK" : L"Not Found", headers.c_str(),
                     response.Put()))) {
    return;
  }
  args->put_Response(response.get());
}

int AppWindow::Run() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return exit_status_;
}

bool AppWindow::Post(std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  const HWND hwnd = hwnd_;
  if (hwnd == nullptr || !PostMessageW(hwnd, kRunTask, 0, reinterpret_cast<LPARAM>(owned.get()))) {
    return false;
  }
  owned.release();  // the window procedure owns it now
  return true;
}

void AppWindow::Show() { ShowWindow(hwnd_, SW_SHOW); }

void AppWindow::Focus() {
  SetForegroundWindow(hwnd_);
  if (controller_) controller_->MoveFocus(webview2::kMoveFocusReasonProgrammatic);
}

void AppWindow::Minimize() { ShowWindow(hwnd_, SW_MINIMIZE); }

void AppWindow::Close() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

void AppWindow::SetSize(WindowSize size) {
  const HWND hwnd = hwnd_;
  if (hwnd == nullptr) return;
  const int width = Scaled(hwnd, size.width);
  const int height = Scaled(hwnd, size.height);
  // Centred on the work area of the screen the window is on, as it opened.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(hwnd, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

Status AppWindow::StartDragging() {
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if (hwnd_ == nullptr || (GetAsyncKeyState(primary) & 0x8000) == 0) {
    return Error{"没有按下的鼠标左键，无法拖动窗口"};
  }
  // The web view holds the mouse; handing the press to the window's caption
  // lets the system move the window until the button is released.
  ReleaseCapture();
  POINT cursor{};
  GetCursorPos(&cursor);
  PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(cursor.x, cursor.y));
  return Status::Ok();
}

void AppWindow::ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                               std::function<void(Json)> done) {
  done(tidewell::ShowFileDialog(hwnd_, kind, options));
}

Status AppWindow::OpenExternally(std::string_view uri) {
  return tidewell::OpenExternally(hwnd_, uri);
}

void AppWindow::Fail(const char* reason) {
  std::fprintf(stderr, "tidewell: %s\n", reason);
  exit_status_ = 1;
  Close();
}

void AppWindow::FitWebView() {
  RECT bounds{};
  GetClientRect(hwnd_, &bounds);
  if (controller_) controller_->put_Bounds(bounds);
}

// The system's close asks the page first, as a cancelable event: while a
// backup or a restore runs the page wants the user's word, and closes through
// window.close() when it should. A page that does not take it, or cannot
// answer, is closed at once.
void AppWindow::AskPageToClose() {
  if (!web_view_) return Close();
  auto* answered =
      MakeHandler<webview2::ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
          [this](HRESULT result, LPCWSTR not_taken) {
            if (FAILED(result) || not_taken == nullptr ||
                std::wstring_view(not_taken) != L"false") {
              Close();
            }
            return S_OK;
          });
  if (FAILED(web_view_->ExecuteScript(
          L"window.dispatchEvent(new Event('tidewell:close-request', {cancelable: true}))",
          answered))) {
    Close();
  }
  answered->Release();
}

LRESULT CALLBACK AppWindow::WindowProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* window = static_cast<AppWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    window->hwnd_ = hwnd;
  }
  auto* window = reinterpret_cast<AppWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (window == nullptr) return DefWindowProcW(hwnd, message, w, l);
  return GuardCallback("window message", LRESULT{0}, [&] { return window->Handle(message, w, l); });
}

LRESULT AppWindow::Handle(UINT message, WPARAM w, LPARAM l) {
  const HWND hwnd = hwnd_;
  switch (message) {
    case kRunTask: {
      std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(l));
      (*task)();
      return 0;
    }
    case WM_SIZE:
      FitWebView();
      return 0;
    case WM_MOVE:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      AskPageToClose();
      return 0;
    case WM_DESTROY:
      hwnd_ = nullptr;
      PostQuitMessage(exit_status_);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}

}  // namespace tidewell
