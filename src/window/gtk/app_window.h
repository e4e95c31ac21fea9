// The program's only window: undecorated, transparent, not resizable,
// 860 x 685 logical pixels, centred, showing the embedded front end from
// app://localhost/ in a WebKitGTK web view. The window has no system frame
// (the page draws its own title bar). Nothing but the app's own origin is ever loaded; other
// addresses go to the default browser or nowhere.
//
// Lives on the main (GTK) thread. Closing the window quits the main loop; the window
// manager's close is first offered to the page, which may ask the user.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/result.h"
#include "shell/bridge_protocol.h"
#include "shell/window_host.h"

namespace tidewell {

class AppWindow : public WindowHost {
 public:
  // `allow_automation`: the program was started by WebKitWebDriver, which may
  // then drive the web view (tests only).
  explicit AppWindow(bool allow_automation);
  ~AppWindow() override;
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Creates and shows the window and its web view. False when the web view
  // could not be created.
  bool Create();
  // Starts loading the entry page (after the page's message handler is in place).
  void LoadPage();

  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return web_view_; }

  // True when the page sending a message is the app's own.
  bool ShowsAppPage() const;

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

  // The process's exit status once the main loop has ended: non-zero when the
  // page could never be shown.
  int exit_status() const { return exit_status_; }

 private:
  struct Press {
    bool held = false;
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
  };

  WebKitWebContext* CreateWebContext();
  void StyleWindow();
  void Fail(const char* reason);

  static void OnRealize(GtkWidget* widget, gpointer);
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnCloseRequestAnswered(GObject* web_view, GAsyncResult* result, gpointer self);
  static gboolean OnButtonEvent(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                               gpointer self);
  static void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);

  bool allow_automation_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  Press press_;
  bool page_shown_ = false;
  int reloads_after_crash_ = 0;
  int exit_status_ = 0;
};

}  // namespace tidewell
