// tidewell: the window program. Opens the one window with the embedded front
// end and serves the page's calls until the window is closed.
//
// The command line is the page's business (get_cli_args answers it
// unchanged); the only options read here are --automation, which lets
// WebKitWebDriver drive the window in end-to-end tests, and --self-check as
// the only argument, which the update runs before installing this program
// (answered without a display, no window opened).
#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "base/app_config.h"
#include "platform/local_time.h"
#include "shell/program_self_check.h"
#include "update/self_check.h"
#include "window/gtk/app_window.h"
#include "window/gtk/native_bridge.h"

int main(int argc, char** argv) {
  using namespace tidewell;
  if (argc == 2 && argv[1] == kSelfCheckOption) return RunSelfCheck(std::cout, EmbeddedUiFiles());
  ReadTimeZoneOnce();
  // Taken before GTK removes the options it knows from argv.
  std::vector<std::string> command_line(argv, argv + argc);
  const bool allow_automation =
      std::find(command_line.begin() + 1, command_line.end(), "--automation") != command_line.end();

  g_set_prgname("tidewell");
  g_set_application_name(std::string(app_config::kProductName).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "tidewell: cannot open the display\n";
    return 1;
  }

  AppWindow window(allow_automation);
  NativeBridge bridge(window, std::move(command_line));
  if (!window.Create()) {
    std::cerr << "tidewell: cannot create the web view\n";
    return 1;
  }
  bridge.Attach(webkit_web_view_get_user_content_manager(window.web_view()));
  window.LoadPage();
  gtk_main();
  return window.exit_status();
}
