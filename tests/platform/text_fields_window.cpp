// voro-text-fields: a GTK window titled "Fields" with a text entry, a password entry and a text view, driven by
// lines on standard input: "focus <entry|password|view>" focuses one field and answers "focused <name>"; "type
// <text>" inserts the text at the focused field's cursor and answers "typed"; "text" answers "text: " and the
// focused field's text; "renew" destroys the text entry, puts a new one in its place with the focus and answers
// "renewed". It prints "ready" once its window has the input focus.

#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>

namespace {

GtkWidget* box = nullptr;
GtkWidget* entry = nullptr;
GtkWidget* password = nullptr;
GtkWidget* view = nullptr;

void answer(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void type(const char* text) {
  if (gtk_widget_has_focus(view)) {
    gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
    return;
  }
  GtkWidget* field = gtk_widget_has_focus(password) ? password : entry;
  gint position = gtk_editable_get_position(GTK_EDITABLE(field));
  gtk_editable_insert_text(GTK_EDITABLE(field), text, -1, &position);
  gtk_editable_set_position(GTK_EDITABLE(field), position);
}

std::string focused_text() {
  if (gtk_widget_has_focus(view)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string out(text);
    g_free(text);
    return out;
  }
  return gtk_entry_get_text(GTK_ENTRY(gtk_widget_has_focus(password) ? password : entry));
}

gboolean on_command(GIOChannel* channel, GIOCondition, gpointer) {
  gchar* line = nullptr;
  if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string command(line);
  g_free(line);
  while (!command.empty() && command.back() == '\n') command.pop_back();
  if (command.rfind("focus ", 0) == 0) {
    const std::string name = command.substr(6);
    gtk_widget_grab_focus(name == "password" ? password : name == "view" ? view : entry);
    answer("focused " + name);
  } else if (command.rfind("type ", 0) == 0) {
    type(command.c_str() + 5);
    answer("typed");
  } else if (command == "text") {
    answer("text: " + focused_text());
  } else if (command == "renew") {
    gtk_widget_destroy(entry);
    entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), entry, 0);
    gtk_widget_show(entry);
    gtk_widget_grab_focus(entry);
    answer("renewed");
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Fields");
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 240);
  box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  entry = gtk_entry_new();
  password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  view = gtk_text_view_new();
  gtk_widget_set_size_request(view, 400, 120);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Without a window manager the window takes the input focus itself once it is on the screen.
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* mapped, GdkEvent*, gpointer) -> gboolean {
                     gdk_window_focus(gtk_widget_get_window(mapped), GDK_CURRENT_TIME);
                     answer("ready");
                     return FALSE;
                   }),
                   nullptr);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_command, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  g_io_channel_unref(input);
  return 0;
}
