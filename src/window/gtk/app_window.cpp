#include "window/gtk/app_window.h"

#include <iostream>
#include <memory>
#include <string>

#include "base/app_config.h"
#include "shell/callback_guard.h"
#include "shell/ui_files.h"
#include "shell/url_policy.h"
#include "window/gtk/desktop_services.h"

namespace tidewell {
namespace {

constexpr int kWindowWidth = 860;
constexpr int kWindowHeight = 685;
// A page that keeps crashing is not reloaded for ever.
constexpr int kMaxReloadsAfterCrash = 3;

void FinishWithError(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Serves the embedded front end. Requests outside app://localhost/ and paths
// that are not in the table get an empty 404 answer. Returns once the request
// is finished.
void ServeUiFileUnguarded(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const EmbeddedFile* file = IsAppUri(webkit_uri_scheme_request_get_uri(request), kGtkAppOrigin)
                                 ? FindUiFile(EmbeddedUiFiles(), path ? path : "")
                                 : nullptr;
  auto content = std::make_unique<std::string>();
  if (file != nullptr) {
    auto inflated = InflateGzip(file->gzip_data);
    if (!inflated.ok()) return FinishWithError(request, inflated.message().c_str());
    *content = std::move(*inflated);
  }
  // The bytes own the text until WebKit has read them.
  std::string* owned = content.release();
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  if (file != nullptr) {
    const std::string type(MimeTypeForPath(file->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Also as a header, so that the page's own requests see the type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(
        headers, "Content-Type",
        (type.starts_with("text/") ? type + "; charset=utf-8" : type).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  } else {
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// WebKit waits for every request to be finished, so a failure before the
// answer was made still finishes it.
void ServeUiFile(WebKitURISchemeRequest* request, gpointer) {
  const bool served = GuardCallback("serving a page file", false, [request] {
    ServeUiFileUnguarded(request);
    return true;
  });
  if (!served) FinishWithError(request, "internal error");
}

// The window icon is the product logo of the embedded front end.
GdkPixbuf* LoadWindowIcon() {
  const EmbeddedFile* file = FindUiFile(EmbeddedUiFiles(), "/assets/logo.svg");
  if (file == nullptr) return nullptr;
  auto svg = InflateGzip(file->gzip_data);
  if (!svg.ok()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(loader, 128, 128);
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(svg->data()), svg->size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon != nullptr) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace

AppWindow::AppWindow(bool allow_automation) : allow_automation_(allow_automation) {}

AppWindow::~AppWindow() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

WebKitWebContext* AppWindow::CreateWebContext() {
  // Local storage (the page's appearance settings) lives in the user's data
  // folder under the program's identifier.
  const std::string identifier(app_config::kIdentifier);
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  // One page of the program's own, never navigated back to: no memory cache
  // or back-forward cache worth their memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  webkit_web_context_register_uri_scheme(context, std::string(kGtkAppOrigin.scheme).c_str(),
                                         ServeUiFile, nullptr, nullptr);
  // The page's origin counts as secure and may load its own modules.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security,
                                                        std::string(kGtkAppOrigin.scheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      security, std::string(kGtkAppOrigin.scheme).c_str());
  // Nothing is ever downloaded to disk on the page's behalf.
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  if (allow_automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(OnAutomationStarted), this);
  }
  return context;
}

void AppWindow::StyleWindow() {
  GtkWidget* widget = GTK_WIDGET(window_);
  // No system title bar or border: the page draws its own. The shadow around
  // an undecorated window is the compositing manager's to draw.
  gtk_window_set_decorated(window_, FALSE);
  // An RGBA visual and no background of the window's own let the page's
  // transparent areas show what lies behind the window (where a compositing
  // manager runs).
  if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
    gtk_widget_set_visual(widget, visual);
  }
  gtk_widget_set_app_paintable(widget, TRUE);
}

bool AppWindow::Create() {
  WebKitWebContext* context = CreateWebContext();
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* const app_pages[] = {"app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      std::string(NativeShellScript()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // A form-like page draws fast enough on the processor. Composited drawing
  // would set up OpenGL in the web process first: on a machine without a
  // graphics driver (software OpenGL) that doubled the processor time until
  // the first paint and cost some 90 MiB. Media, audio and WebGL stay off,
  // so nothing on the page can start them.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "enable-back-forward-navigation-gestures", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-media", FALSE, "enable-webaudio", FALSE,
      "enable-webgl", FALSE, "enable-page-cache", FALSE, nullptr);
  web_view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings, "is-controlled-by-automation", allow_automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);
  if (web_view_ == nullptr) return false;

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, std::string(app_config::kWindowTitle).c_str());
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NORMAL);
  StyleWindow();

  const GdkRGBA transparent = {0, 0, 0, 0};
  webkit_web_view_set_background_color(web_view_, &transparent);
  SetSize({kWindowWidth, kWindowHeight});
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<AppWindow*>(self);
                     window->window_ = nullptr;
                     window->web_view_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  g_signal_connect(window_, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(OnButtonEvent), this);
  g_signal_connect(web_view_, "button-release-event", G_CALLBACK(OnButtonEvent), this);
  g_signal_connect(web_view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(web_view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  // The page's window.close() and the end of an automation session.
  g_signal_connect(web_view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     GuardCallback("closing the window",
                                   [self] { static_cast<AppWindow*>(self)->Close(); });
                   }),
                   this);
  // The page may use no device, location or notification permission.
  g_signal_connect(web_view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);

  gtk_widget_show(GTK_WIDGET(web_view_));
  gtk_widget_show(GTK_WIDGET(window_));
  return true;
}

void AppWindow::LoadPage() {
  webkit_web_view_load_uri(web_view_, AppEntryUri(kGtkAppOrigin).c_str());
}

bool AppWindow::ShowsAppPage() const {
  const char* uri = web_view_ ? webkit_web_view_get_uri(web_view_) : nullptr;
  return uri != nullptr && IsAppUri(uri, kGtkAppOrigin);
}

void AppWindow::Show() {
  if (window_) gtk_widget_show(GTK_WIDGET(window_));
}

void AppWindow::Focus() {
  if (window_) gtk_window_present(window_);
}

void AppWindow::Minimize() {
  if (window_) gtk_window_iconify(window_);
}

void AppWindow::Close() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void AppWindow::SetSize(WindowSize size) {
  if (!window_) return;
  // Equal minimum and maximum keep the user from resizing; GTK's own
  // non-resizable mode would size the window by the page's content instead.
  GdkGeometry fixed{};
  fixed.min_width = fixed.max_width = size.width;
  fixed.min_height = fixed.max_height = size.height;
  gtk_window_set_geometry_hints(window_, nullptr, &fixed,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(window_, size.width, size.height);
  // A shown window that changes size is centred again, as it was when it opened.
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window_));
  if (shown == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(
      gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), shown), &area);
  gtk_window_move(window_, area.x + (area.width - size.width) / 2,
                  area.y + (area.height - size.height) / 2);
}

Status AppWindow::StartDragging() {
  if (!window_ || !press_.held || press_.button != GDK_BUTTON_PRIMARY) {
    return Error{"没有按下的鼠标左键，无法拖动窗口"};
  }
  press_.held = false;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button),
                             static_cast<gint>(press_.x_root), static_cast<gint>(press_.y_root),
                             press_.time);
  return Status::Ok();
}

void AppWindow::ShowFileDialog(FileDialogKind kind, const FileDialogOptions& options,
                               std::function<void(Json)> done) {
  tidewell::ShowFileDialog(window_, kind, options, std::move(done));
}

Status AppWindow::OpenExternally(std::string_view uri) {
  return tidewell::OpenExternally(window_, uri);
}

void AppWindow::Fail(const char* reason) {
  std::cerr << "tidewell: " << reason << "\n";
  exit_status_ = 1;
  Close();
}

// The window manager's close (Alt+F4, the task bar) asks the page first: while a backup or a
// restore runs, the page wants the user's word. The page takes the request by cancelling the
// event and closes through window.close() when it should; a page that does not take it, or
// cannot answer, is closed at once.
gboolean AppWindow::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  if (!window->page_shown_ || !window->ShowsAppPage()) return FALSE;  // GTK destroys it
  static constexpr char kAskPage[] =
      "window.dispatchEvent(new Event('tidewell:close-request', {cancelable: true}))";
  webkit_web_view_evaluate_javascript(window->web_view_, kAskPage, -1, nullptr, nullptr, nullptr,
                                      OnCloseRequestAnswered, self);
  return TRUE;
}

void AppWindow::OnCloseRequestAnswered(GObject* web_view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* untaken =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(web_view), result, &error);
  const bool close = untaken == nullptr || !jsc_value_is_boolean(untaken) ||
                     jsc_value_to_boolean(untaken);
  if (error != nullptr) g_error_free(error);
  if (untaken != nullptr) g_object_unref(untaken);
  if (close) GuardCallback("closing the window", [self] { static_cast<AppWindow*>(self)->Close(); });
}

void AppWindow::OnRealize(GtkWidget* widget, gpointer) {
  GdkWindow* window = gtk_widget_get_window(widget);
  // The window manager offers moving, minimising and closing only: no
  // resizing, no maximising.
  gdk_window_set_functions(
      window, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
  // Behind the page's glass look the desktop should be blurred. Compositors
  // that can (KWin) read this hint, an empty region meaning the whole window;
  // others ignore it and show the desktop unblurred.
  gdk_property_change(window, gdk_atom_intern_static_string("_KDE_NET_WM_BLUR_BEHIND_REGION"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE, nullptr,
                      0);
}

gboolean AppWindow::OnButtonEvent(GtkWidget*, GdkEventButton* event, gpointer self) {
  Press& press = static_cast<AppWindow*>(self)->press_;
  if (event->type == GDK_BUTTON_PRESS) {
    press = {true, event->button, event->x_root, event->y_root, event->time};
  } else if (event->type == GDK_BUTTON_RELEASE && event->button == press.button) {
    press.held = false;
  }
  return FALSE;  // the page still gets every event
}

gboolean AppWindow::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // An address that cannot be judged is refused.
      const bool allowed = GuardCallback("navigation policy", false, [&] {
        const std::string target = uri ? uri : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            MayNavigateTo(target, kGtkAppOrigin)) {
          return true;
        }
        // A link the user followed out of the app opens in the default
        // browser; every other way out (scripts, dropped files, redirects)
        // goes nowhere.
        const bool followed_link = webkit_navigation_action_is_user_gesture(action) &&
                                   (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                                    webkit_navigation_action_get_navigation_type(action) ==
                                        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED);
        if (followed_link && MayOpenExternally(target)) {
          const Status opened = window->OpenExternally(target);
          if (!opened.ok()) std::cerr << "tidewell: " << opened.message() << "\n";
        }
        return false;
      });
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Content the view cannot show would become a download: refuse it.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void AppWindow::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* window = static_cast<AppWindow*>(self);
  // The icon is drawn from the logo's SVG, which loads the SVG library:
  // done once the page is there, so it never delays the first paint.
  if (!window->page_shown_ && window->window_ != nullptr) {
    if (GdkPixbuf* icon = LoadWindowIcon()) {
      gtk_window_set_icon(window->window_, icon);
      g_object_unref(icon);
    }
  }
  window->page_shown_ = true;
}

gboolean AppWindow::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  // Without its first page the frameless window could not even be closed.
  if (!window->page_shown_) {
    GuardCallback("a failed page load", [&] {
      std::cerr << "tidewell: " << (uri ? uri : "") << ": " << error->message << "\n";
      window->Fail("the front end could not be loaded");
    });
  }
  return FALSE;
}

void AppWindow::OnWebProcessTerminated(WebKitWebView* web_view,
                                       WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  GuardCallback("the page's process end", [&] {
    // A window without its page has no close button: show the page again, or
    // end the program when it cannot be shown.
    if (!window->page_shown_ || window->reloads_after_crash_ >= kMaxReloadsAfterCrash) {
      return window->Fail("the web view's process ended");
    }
    ++window->reloads_after_crash_;
    std::cerr << "tidewell: the page's process ended; showing the page again\n";
    webkit_web_view_load_uri(web_view, AppEntryUri(kGtkAppOrigin).c_str());
  });
}

void AppWindow::OnAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tidewell");
  webkit_application_info_set_version(info, TIDEWELL_VERSION_MAJOR, TIDEWELL_VERSION_MINOR,
                                      TIDEWELL_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                     return static_cast<AppWindow*>(self)->web_view_;
                   }),
                   self);
}

}  // namespace tidewell
