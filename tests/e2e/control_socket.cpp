#include "e2e/control_socket.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include <gio/gunixsocketaddress.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "platform/linux/gtk_desktop_shell.h"
#include "webapp/window_declarations.h"

namespace voro::e2e {
namespace {

using nlohmann::json;
using Respond = std::function<void(json answer)>;

json failure(std::string_view text) { return {{"ok", false}, {"error", text}}; }
json success(json value) { return {{"ok", true}, {"value", std::move(value)}}; }

std::string take_error(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// One connected scenario driver. Shared by the pending read and any request in flight, so a driver that hangs up
// while a script runs leaves nothing dangling.
struct Client {
  platform::linux_adapter::GtkDesktopShell* shell = nullptr;
  GSocketConnection* connection = nullptr;
  GDataInputStream* input = nullptr;

  ~Client() {
    g_object_unref(input);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    g_object_unref(connection);
  }
};
using ClientRef = std::shared_ptr<Client>;

void read_next(const ClientRef& client);

void write_answer(const ClientRef& client, const json& answer) {
  const std::string line = answer.dump() + "\n";
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(client->connection));
  if (g_output_stream_write_all(output, line.data(), line.size(), nullptr, nullptr, nullptr)) read_next(client);
}

// The async function body runs in the page with `args` bound to the request's arguments.
void evaluate(WebKitWebView* view, const std::string& body, const json& args, std::function<void(json)> done) {
  const std::string script = "const args = " + args.dump() + ";\n" + body;
  auto* pending = new std::function<void(json)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(json)>> finish(static_cast<std::function<void(json)>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) return (*finish)(failure(take_error(error)));
        json parsed = nullptr;
        if (!jsc_value_is_undefined(value)) {
          char* text = jsc_value_to_json(value, 0);
          if (text != nullptr) parsed = json::parse(text, nullptr, false);
          g_free(text);
        }
        g_object_unref(value);
        if (parsed.is_discarded()) return (*finish)(failure("the script's result is not JSON"));
        (*finish)(success(std::move(parsed)));
      },
      pending);
}

void snapshot(WebKitWebView* view, std::string path, Respond respond) {
  struct Pending {
    std::string path;
    Respond respond;
  };
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface == nullptr) return pending->respond(failure(take_error(error)));
        const cairo_status_t written = cairo_surface_write_to_png(surface, pending->path.c_str());
        cairo_surface_destroy(surface);
        pending->respond(written == CAIRO_STATUS_SUCCESS ? success(nullptr)
                                                         : failure(cairo_status_to_string(written)));
      },
      new Pending{std::move(path), std::move(respond)});
}

json list_windows(platform::linux_adapter::GtkDesktopShell& shell) {
  json windows = json::array();
  for (const auto& label : webapp::window_labels()) {
    GtkWindow* window = shell.gtk_window(label);
    if (window == nullptr) continue;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    gtk_window_get_position(window, &x, &y);
    gtk_window_get_size(window, &width, &height);
    windows.push_back({{"label", label},
                       {"visible", gtk_widget_get_mapped(GTK_WIDGET(window)) != FALSE},
                       {"x", x},
                       {"y", y},
                       {"width", width},
                       {"height", height}});
  }
  return windows;
}

// The element's rectangle in the page, moved by where the web view sits on the screen.
void element_rect(WebKitWebView* view, const std::string& selector, Respond respond) {
  constexpr std::string_view kRect = R"(
    const element = document.querySelector(args.selector);
    if (!element) return null;
    const r = element.getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };)";
  evaluate(view, std::string(kRect), {{"selector", selector}}, [view, respond](json answer) {
    if (!answer["ok"].get<bool>() || answer["value"].is_null()) return respond(std::move(answer));
    int origin_x = 0;
    int origin_y = 0;
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view)); window != nullptr) {
      gdk_window_get_origin(window, &origin_x, &origin_y);
    }
    json rect = answer["value"];
    rect["x"] = rect["x"].get<double>() + origin_x;
    rect["y"] = rect["y"].get<double>() + origin_y;
    respond(success(std::move(rect)));
  });
}

void handle(const ClientRef& client, std::string_view line) {
  const Respond respond = [client](json answer) { write_answer(client, answer); };
  const json request = json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("op") || !request["op"].is_string()) {
    return respond(failure("a request is one JSON object with an \"op\""));
  }
  const auto op = request["op"].get<std::string>();
  if (op == "windows") return respond(success(list_windows(*client->shell)));

  const auto label = request.value("window", std::string());
  WebKitWebView* view = client->shell->web_view(label);
  if (view == nullptr) return respond(failure("no window \"" + label + "\""));
  if (op == "eval") {
    return evaluate(view, request.value("script", std::string()), request.value("args", json::object()), respond);
  }
  if (op == "snapshot") return snapshot(view, request.value("path", std::string()), respond);
  if (op == "rect") return element_rect(view, request.value("selector", std::string()), respond);
  respond(failure("unknown op \"" + op + "\""));
}

void read_next(const ClientRef& client) {
  g_data_input_stream_read_line_async(
      client->input, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ClientRef> held(static_cast<ClientRef*>(data));
        gsize length = 0;
        char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result, &length, nullptr);
        if (line == nullptr) return;  // the driver hung up (or sent something that is not UTF-8)
        const std::string text(line, length);
        g_free(line);
        handle(*held, text);
      },
      new ClientRef(client));
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer shell) {
  auto client = std::make_shared<Client>();
  client->shell = static_cast<platform::linux_adapter::GtkDesktopShell*>(shell);
  client->connection = G_SOCKET_CONNECTION(g_object_ref(connection));
  client->input = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  read_next(client);
  return TRUE;
}

}  // namespace

Result<void, std::string> serve_control_socket(platform::linux_adapter::GtkDesktopShell& shell,
                                               const std::filesystem::path& socket_path) {
  struct stat folder {};
  if (::stat(socket_path.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
      (folder.st_mode & 0777) != 0700 || folder.st_uid != ::getuid()) {
    return err("the control socket's folder must be a folder of ours with mode 0700");
  }
  GSocketService* service = g_socket_service_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path.c_str());
  GError* error = nullptr;
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
  g_object_unref(address);
  if (!added) {
    g_object_unref(service);
    return err("control socket: " + take_error(error));
  }
  // The service lives as long as the program: the scenario may connect at any time until the program ends.
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), &shell);
  g_socket_service_start(service);
  return {};
}

}  // namespace voro::e2e
