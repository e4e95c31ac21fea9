// The program's only window on Windows: a frameless 860 x 685 window, centred,
// not resizable, holding a WebView2 web view that shows the embedded front end
// from https://app.tidewell.example/. The runtime never fetches that host:
// every request for it is answered from the program's embedded files, and
// nothing outside it is ever loaded into the window (other addresses go to the
// default browser or nowhere).
//
// Lives on the main (window) thread, a COM single-threaded apartment. Closing
// the window ends the message loop; the system's close (Alt+F4, the task bar)
// is first offered to the page, which may ask the user.
#pragma once

#include <atomic>
#include <functional>

#include "shell/window_host.h"
#include "window/webview2/com_handler.h"
#include "window/webview2/webview2_interfaces.h"
#include "window/webview2/webview2_runtime.h"

namespace tidewell {

class AppWindow final : public WindowHost {
 public:
  explicit AppWindow(EnvironmentStarter start_environment);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Creates the window and asks the runtime for its web view; `ready` runs
  // once the web view exists, before the page loads. False when the window
  // could not be created; a web view that cannot be made ends the message
  // loop with a failure status.
  bool Create(std::function<void()> ready);

  // Runs the message loop until the window is gone; the process's exit status.
  int Run();

  // Runs `task` on the window thread; from any thread. False (and `task`
  // dropped) once the window is gone.
  bool Post(std::function<void()> task);

  webview2::ICoreWebView2* web_view() const { return web_view_.get(); }

  // WindowHost: what the page may ask of the window.
  void Show() override;
  void Focus() override;
  void Minimize() override;
  void Close() override;
  void SetSize(WindowSize size) override;
  Status StartDragging() override;
  void ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                      std::function<void(Json)> done) override;
  Status OpenExternally(std::string_view uri) override;

 private:
  static LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  HRESULT OnEnvironment(HRESULT result, webview2::ICoreWebView2Environment* environment);
  HRESULT OnController(HRESULT result, webview2::ICoreWebView2Controller* controller);
  void ServeUiFile(webview2::ICoreWebView2WebResourceRequestedEventArgs* args);
  void Fail(const char* reason);
  void FitWebView();
  void AskPageToClose();

  EnvironmentStarter start_environment_;
  std::function<void()> ready_;
  std::atomic<HWND> hwnd_ = nullptr;
  ComPtr<webview2::ICoreWebView2Environment> environment_;
  ComPtr<webview2::ICoreWebView2Controller> controller_;
  ComPtr<webview2::ICoreWebView2> web_view_;
  int exit_status_ = 0;
};

}  // namespace tidewell
