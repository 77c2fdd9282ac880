// voro-entry-window: the dictation target of the end-to-end scenario. A GTK window titled after its first
// argument with one text entry; at start it puts its second argument on the clipboard, and when it closes (window
// closed or SIGTERM) it prints two lines: "entry: <the entry's text>" and "clipboard: <the clipboard's text>".
// Every change of the entry's text is printed as it happens, as "text: <the entry's text>", so a test can wait
// for a paste without reading the window; every change of the clipboard's owner is followed by the clipboard's
// text as "clipboard now: <text>", so it can wait for a clipboard to be restored.

#include <csignal>
#include <cstdio>

#include <glib-unix.h>
#include <gtk/gtk.h>

namespace {

GtkWidget* entry = nullptr;

void report_and_quit() {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* held = gtk_clipboard_wait_for_text(clipboard);
  std::printf("entry: %s\nclipboard: %s\n", gtk_entry_get_text(GTK_ENTRY(entry)), held != nullptr ? held : "");
  std::fflush(stdout);
  g_free(held);
  gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: voro-entry-window <title> <clipboard text>\n");
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 80);
  entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer) {
                     std::printf("text: %s\n", gtk_entry_get_text(GTK_ENTRY(editable)));
                     std::fflush(stdout);
                   }),
                   nullptr);
  // Reporting reads the clipboard through the main loop, so it runs before the window is torn down.
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     report_and_quit();
                     return TRUE;
                   }),
                   nullptr);
  g_unix_signal_add(SIGTERM, +[](gpointer) -> gboolean {
    report_and_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  g_signal_connect(clipboard, "owner-change", G_CALLBACK(+[](GtkClipboard* changed, GdkEvent*, gpointer) {
                     gtk_clipboard_request_text(changed, +[](GtkClipboard*, const gchar* text, gpointer) {
                       std::printf("clipboard now: %s\n", text != nullptr ? text : "");
                       std::fflush(stdout);
                     }, nullptr);
                   }),
                   nullptr);
  gtk_clipboard_set_text(clipboard, argv[2], -1);
  gtk_widget_show_all(window);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}
