/*
 * Runs GTK's native file chooser asynchronously and passes permitted addresses to the desktop.
 * ShowFileDialog builds and shows the chooser, then returns at once; the answer comes later
 * through the "response" signal to OnDialogResponse, which turns it into JSON for `done`. A
 * heap-allocated PendingDialog carries the request between the two. When completing a save name
 * hits an existing file, the same callback goes round again in a new dialog.
 */
#include "window/gtk/desktop_services.h"

#include <filesystem>
#include <memory>
#include <string>

#include "shell/callback_guard.h"
#include "shell/save_dialog_name.h"
#include "shell/url_policy.h"
#include "window/gtk/extension_pattern.h"

namespace tidewell {
namespace {

// What OnDialogResponse needs once ShowFileDialog has returned; `options` is a copy, since the
// caller's object may be gone by then.
struct PendingDialog {
  GtkWindow* parent;
  FileDialogKind kind;
  FileDialogOptions options;
  std::function<void(Json)> done;
};

// The user's choice as the page receives it: null, a path, or a list of paths.
Json ChosenPaths(GtkNativeDialog* dialog, gint response, const PendingDialog& pending) {
  if (response != GTK_RESPONSE_ACCEPT) return nullptr;
  GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
  Json paths = Json::array();
  for (GSList* item = names; item != nullptr; item = item->next) {
    paths.push_back(std::string(static_cast<const char*>(item->data)));
  }
  g_slist_free_full(names, g_free);
  // With `multiple`, even one chosen file is answered as an array; otherwise the first path goes
  // out as a plain string, or null if the list is empty.
  if (pending.kind == FileDialogKind::kOpen && pending.options.multiple) return paths;
  return paths.empty() ? Json(nullptr) : paths.front();
}

void OnDialogResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes over the allocation made in ShowFileDialog; the signal connection does not free it.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Should the answer fail, `done` is dropped unanswered, which its owner
  // reports to the page.
  GuardCallback("file dialog answer", [&] {
    Json chosen = ChosenPaths(dialog, response, *pending);
    if (pending->kind == FileDialogKind::kSave && chosen.is_string()) {
      const std::string typed = chosen.get<std::string>();
      const std::string saved = WithSaveExtension(typed, pending->options.filters);
      std::error_code error;
      // If "a" was typed and "a.qvl" will be written, GTK has checked only "a". symlink_status
      // looks at the link itself, so a dangling link also counts as existing.
      if (saved != typed && std::filesystem::exists(std::filesystem::symlink_status(saved, error))) {
        // The dialog asked about replacing the typed name only: it asks
        // again, now proposing the name that will be written.
        FileDialogOptions options = pending->options;
        options.default_path = saved;
        ShowFileDialog(pending->parent, pending->kind, options, std::move(pending->done));
        // Leaves only the lambda: the old dialog is still released below, and `done` now belongs
        // to the new one.
        return;
      }
      chosen = saved;
    }
    pending->done(std::move(chosen));
  });
  // Drops the reference gtk_file_chooser_native_new returned; it comes last because ChosenPaths
  // reads the dialog.
  g_object_unref(dialog);
}

void AddFilters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    std::string label = filter.name;
    std::string patterns;
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ExtensionPattern(extension).c_str());
      const std::string_view bare =
          std::string_view(extension).substr(extension.starts_with('.') ? 1 : 0);
      // The label shows readable patterns, not the bracketed globs: name "Archives" with "qvl" and
      // ".zip" becomes "Archives (*.qvl, *.zip)".
      patterns += (patterns.empty() ? "*." : ", *.") + std::string(bare);
    }
    if (!patterns.empty()) label += " (" + patterns + ")";
    gtk_file_filter_set_name(gtk_filter, label.c_str());
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
  }
}

}  // namespace

void ShowFileDialog(GtkWindow* parent, FileDialogKind kind, const FileDialogOptions& options,
                    std::function<void(Json)> done) {
  const bool open = kind == FileDialogKind::kOpen;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.empty() ? nullptr : options.title.c_str(), parent,
      open ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  AddFilters(chooser, options.filters);
  if (open) {
    gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  } else {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!options.default_path.empty()) {
      const std::filesystem::path proposed(options.default_path);
      std::error_code error;
      // A bare file name has no parent, and a folder may no longer exist; in both cases GTK picks
      // the folder and only the name is proposed.
      if (proposed.has_parent_path() &&
          std::filesystem::is_directory(proposed.parent_path(), error)) {
        gtk_file_chooser_set_current_folder(chooser, proposed.parent_path().c_str());
      }
      gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
    }
  }
  auto* pending = new PendingDialog{parent, kind, options, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(OnDialogResponse), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Status OpenExternally(GtkWindow* parent, std::string_view uri) {
  if (!MayOpenExternally(uri)) return Error{"不支持打开此地址: " + std::string(uri)};
  GError* error = nullptr;
  // The copy supplies the terminating null that a string_view does not promise.
  if (!gtk_show_uri_on_window(parent, std::string(uri).c_str(), GDK_CURRENT_TIME, &error)) {
    std::string message = "无法打开链接: " + std::string(error->message);
    g_error_free(error);
    return Error{std::move(message)};
  }
  return Status::Ok();
}

}  // namespace tidewell
