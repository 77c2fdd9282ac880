#include "platform/linux/gtk_file_dialog.h"

#include <memory>
#include <utility>

namespace voro::platform::linux_adapter {
namespace {

struct Request {
  const WindowLookup* window_of;
  std::string parent;
  GtkFileChooserAction action;
  std::optional<FileTypeFilter> filter;
  std::string suggested_name;
  FileChoice done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  std::optional<std::filesystem::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = std::filesystem::path(file);
      g_free(file);
    }
  }
  g_object_unref(dialog);
  request->done(std::move(chosen));
}

gboolean show(gpointer data) {
  auto* request = static_cast<Request*>(data);
  const bool opening = request->action == GTK_FILE_CHOOSER_ACTION_OPEN;
  // Transient for the window that asked: the notch is kept above every window, and a panel of its own would open
  // beneath it.
  GtkWindow* parent = (*request->window_of)(request->parent);
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, request->action, opening ? "_Open" : "_Save", "_Cancel");
  if (request->filter) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request->filter->name.c_str());
    for (const auto& extension : request->filter->extensions) {
      // Extensions are matched without regard to letter case, as users name their files either way.
      std::string pattern = "*.";
      for (const char c : extension) {
        const auto lower = static_cast<char>(g_ascii_tolower(c));
        const auto upper = static_cast<char>(g_ascii_toupper(c));
        pattern += lower == upper ? std::string(1, c) : std::string("[") + lower + upper + "]";
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  if (!opening) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request->suggested_name.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return G_SOURCE_REMOVE;
}

void ask(Request request) {
  g_main_context_invoke(nullptr, &show, new Request(std::move(request)));
}

}  // namespace

void GtkFileDialog::open_file(std::string parent, std::optional<FileTypeFilter> filter, FileChoice done) {
  ask(Request{&window_of_, std::move(parent), GTK_FILE_CHOOSER_ACTION_OPEN, std::move(filter), {}, std::move(done)});
}

void GtkFileDialog::save_file(std::string parent, std::string suggested_name, FileChoice done) {
  ask(Request{&window_of_, std::move(parent), GTK_FILE_CHOOSER_ACTION_SAVE, std::nullopt, std::move(suggested_name),
              std::move(done)});
}

}  // namespace voro::platform::linux_adapter
