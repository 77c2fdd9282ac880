#include "platform/linux/gtk_desktop_shell.h"

#include <atomic>
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "base/app_paths.h"
#include "base/log.h"
#include "base/random.h"
#include "platform/desktop/bridge_script.h"
#include "platform/desktop/navigation_policy.h"
#include "platform/desktop/page_recovery.h"
#include "platform/desktop/window_placement.h"
#include "platform/linux/main_loop_post.h"
#include "platform/linux/url_launcher.h"
#include "webapp/asset_request.h"

namespace voro::platform::linux_adapter {

struct GtkDesktopShell::WindowEntry {
  GtkDesktopShell* shell = nullptr;
  webapp::WindowDeclaration declaration;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string token;  // carried by the top-level page's bridge only
  std::string origin;  // of the page last committed in the view; empty before the first
  // The last press of a pointer button in the page: a page asks to be dragged from inside its press handler.
  struct Press {
    guint button = 0;
    gint root_x = 0;
    gint root_y = 0;
    guint32 time = 0;
  };
  std::optional<Press> last_press;
  // Runs in place of closing when set.
  std::function<void()> close_requested;
  // Runs after each hide when set.
  std::function<void()> hidden;
  // A window made hidden: its page waits for the window's first show. A page nobody sees costs memory and wakes
  // the web process with its timers; what it should know it reads as it loads, as every page does.
  bool page_waiting = false;
  // What the window manager's frame adds to the window's size: known from the window's first map, nothing before.
  desktop::Extent frame;
  // The smallest size the user may resize the window to, as asked, before it is fitted to the screen.
  std::optional<webapp::LogicalSize> min_size;
  // When the web process last ended under the page, and the notice that stands in the view's place (the window
  // holding a reference to the view meanwhile) once it ended again at once.
  desktop::PageEnds page_ends;
  GtkWidget* stopped_notice = nullptr;
  // The check of a shown page for an answer; the question waiting is dropped with the window.
  desktop::PageCheck page_check;
  GCancellable* page_question = g_cancellable_new();
};

namespace {

constexpr std::string_view kGtkDesktopShellLogTarget = "voro_desktop_lib::shell";
// How often the web process weighs its own memory, in seconds (see the web context below).
constexpr double kWebMemoryPollSeconds = 300;

std::string hex_token() {
  std::string token;
  for (const auto byte : random_bytes(16)) token += fmt::format("{:02x}", byte);
  return token;
}

std::string page_uri(std::string_view route) { return fmt::format("{}{}", webapp::kAppOrigin, route); }

// Whether the pointer's `button` is down now, as the display tells it (events still queued do not count).
bool button_held(GtkWindow* window, guint button) {
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  if (shown == nullptr || button < 1 || button > 5) return false;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(shown)));
  GdkModifierType state{};
  gdk_window_get_device_position(shown, pointer, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// Logical (GTK) to physical pixels and back.
std::int32_t to_physical(int logical, int scale) { return static_cast<std::int32_t>(logical * scale); }
int to_logical(double physical, int scale) { return static_cast<int>(std::lround(physical / scale)); }

// The monitor the window is on; before it is mapped, the primary one (or the first, on displays without one).
GdkMonitor* monitor_of(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* mapped = gtk_widget_get_window(widget);
  GdkMonitor* monitor = mapped ? gdk_display_get_monitor_at_window(display, mapped)
                               : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

desktop::Area area_of(const GdkRectangle& rectangle) {
  return {rectangle.x, rectangle.y, rectangle.width, rectangle.height};
}

// The notch, declared above every window, is the one that holds the band at the top of the screen. It places
// itself there after each change of size.
bool holds_band(const GtkDesktopShell::WindowEntry& entry) { return entry.declaration.always_on_top; }

// The window's room on its monitor; none without a monitor.
std::optional<desktop::Room> room_of(const GtkDesktopShell::WindowEntry& entry) {
  GdkMonitor* monitor = monitor_of(entry.window);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle screen;
  gdk_monitor_get_geometry(monitor, &screen);
  GdkRectangle work_area;
  gdk_monitor_get_workarea(monitor, &work_area);
  return desktop::window_room(area_of(screen), area_of(work_area), holds_band(entry));
}

// A size the window's monitor can show with the window's frame, so that a window that asks for more on a small or
// scaled screen keeps every edge in view and its page scrolls inside. Without a monitor the size stands.
desktop::Extent fit_room(const GtkDesktopShell::WindowEntry& entry, std::uint32_t width, std::uint32_t height) {
  constexpr std::uint32_t kLargest = 1U << 15;
  const desktop::Extent asked{static_cast<int>(std::clamp<std::uint32_t>(width, 1, kLargest)),
                              static_cast<int>(std::clamp<std::uint32_t>(height, 1, kLargest))};
  const auto room = room_of(entry);
  return room ? desktop::fit_size(asked, entry.frame, *room) : asked;
}

void apply_min_size(const GtkDesktopShell::WindowEntry& entry) {
  GdkGeometry hints{};
  if (entry.min_size) {
    const auto fitted = fit_room(entry, entry.min_size->width, entry.min_size->height);
    hints.min_width = fitted.width;
    hints.min_height = fitted.height;
  }
  gtk_window_set_geometry_hints(entry.window, nullptr, &hints,
                                entry.min_size ? GDK_HINT_MIN_SIZE : static_cast<GdkWindowHints>(0));
}

// A window grown where it stands would reach past the screen's edge: it moves back inside its room.
void resize_fitted(const GtkDesktopShell::WindowEntry& entry, std::uint32_t width, std::uint32_t height) {
  const auto fitted = fit_room(entry, width, height);
  // A fixed-size window changes size only from the program, so its size request moves with it.
  if (!gtk_window_get_resizable(entry.window)) {
    gtk_widget_set_size_request(GTK_WIDGET(entry.window), fitted.width, fitted.height);
  }
  gtk_window_resize(entry.window, fitted.width, fitted.height);
  const auto room = room_of(entry);
  if (holds_band(entry) || !room) return;
  desktop::Corner corner;
  gtk_window_get_position(entry.window, &corner.x, &corner.y);
  const auto moved =
      desktop::inside(corner, {fitted.width + entry.frame.width, fitted.height + entry.frame.height}, *room);
  if (moved != corner) gtk_window_move(entry.window, moved.x, moved.y);
}

// Centres the window's frame on its monitor's work area, clear of the notch's band; false without a monitor.
bool centre(const GtkDesktopShell::WindowEntry& entry) {
  const auto room = room_of(entry);
  if (!room) return false;
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(entry.window, &width, &height);
  const auto corner = desktop::centred({width + entry.frame.width, height + entry.frame.height}, *room);
  gtk_window_move(entry.window, corner.x, corner.y);
  return true;
}

void apply_declaration(GtkDesktopShell::WindowEntry& entry) {
  GtkWindow* window = entry.window;
  const webapp::WindowDeclaration& d = entry.declaration;
  gtk_window_set_title(window, std::string(d.title).c_str());
  const auto size = fit_room(entry, d.inner_size.width, d.inner_size.height);
  gtk_window_set_default_size(window, size.width, size.height);
  // A window the user cannot resize keeps exactly its declared size.
  if (!d.resizable) gtk_widget_set_size_request(GTK_WIDGET(window), size.width, size.height);
  gtk_window_set_resizable(window, d.resizable);
  entry.min_size = d.min_size;
  if (d.min_size) apply_min_size(entry);
  if (d.center) centre(entry);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_deletable(window, d.closable);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, d.skip_taskbar);
  gtk_window_set_focus_on_map(window, d.focus);
  gtk_window_set_accept_focus(window, d.focusable);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
  if (d.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window)))) {
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

std::optional<MonitorInfo> monitor_info(GdkMonitor* monitor) {
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.position = {to_physical(area.x, scale), to_physical(area.y, scale)};
  info.size = {static_cast<std::uint32_t>(to_physical(area.width, scale)),
               static_cast<std::uint32_t>(to_physical(area.height, scale))};
  info.scale_factor = scale;
  return info;
}

void set_window_icon(GtkWindow* window, const webapp::generated::IconImage& icon) {
  if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.width == 0) return;
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_icon(window, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

std::string view_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri ? desktop::uri_origin(uri) : std::string();
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const IpcReply& answer) {
  const std::string text = desktop::reply_text(answer);
  JSCValue* value = jsc_value_new_string(context, text.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// The page's reply, which belongs to the main thread: used and released there, whichever thread answers or drops
// it. A reply dropped unanswered still settles the promise, with an error, rather than leaving the page waiting.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context, GtkDesktopShell& shell,
               std::weak_ptr<GtkDesktopShell*> alive)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        shell_(shell),
        alive_(std::move(alive)) {}
  ~PendingReply() {
    Held held{reply_, context_, !answered_.exchange(true)};
    if (on_main_thread()) {
      held.release();
      return;
    }
    post_to_main_loop([held] { held.release(); }, G_PRIORITY_DEFAULT_IDLE);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // The first answer wins; a later one is dropped.
  bool claim() { return !answered_.exchange(true); }
  void send(const IpcReply& answer) const { send_reply(reply_, context_, answer); }
  // Runs `task` on the main thread unless the shell is gone.
  void on_main(std::function<void()> task) const {
    if (!alive_.expired()) shell_.run_on_main(std::move(task));
  }

 private:
  struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool unanswered;
    void release() const {
      if (unanswered) send_reply(reply, context, ipc_error_text("the command ended without an answer"));
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    }
  };

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  GtkDesktopShell& shell_;
  std::weak_ptr<GtkDesktopShell*> alive_;
  std::atomic<bool> answered_{false};
};

// The resolver handed with a page's call: the one shared reply is all it holds, so copies cost no allocation.
struct ReplyToPage {
  std::shared_ptr<PendingReply> pending;

  void operator()(IpcReply answer) const {
    if (!pending->claim()) return;
    if (on_main_thread()) {
      pending->send(answer);
      return;
    }
    pending->on_main([pending = pending, answer = std::move(answer)] { pending->send(answer); });
  }
};

}  // namespace

GtkShellOptions default_gtk_shell_options() {
  const auto root = app_support_path("webview");
  return {root / "data", root / "cache", launch_url_with_desktop};
}

GtkDesktopShell::GtkDesktopShell(std::shared_ptr<const webapp::GeneratedContext> context, CommandHandler commands,
                                 GtkShellOptions options)
    : context_(std::move(context)),
      options_(std::move(options)),
      events_([this](std::string_view label, const std::string& script) { run_script(label, script); }),
      plugins_(*this, events_, [this](std::string_view url) { return open_url(url); }, context_->package),
      router_(context_->permissions, plugins_, std::move(commands)),
      self_(std::make_shared<GtkDesktopShell*>(this)) {
  if (!options_.launch_url) options_.launch_url = launch_url_with_desktop;
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", options_.data_directory.c_str(), "base-cache-directory",
      options_.cache_directory.c_str(), nullptr);
  // The web process weighs its own memory every poll interval by reading the whole of /proc/self/smaps, which is
  // most of what our idle pages cost (30 s by default). The weighing only moves it to leaner caches past a
  // gigabyte, far above what our pages hold, and the desktop's own memory pressure still reaches it at once.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebMemoryPollSeconds);
  web_context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                 "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  // The pages are an application, not documents to browse: keep no page cache.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(webapp::kAppScheme);
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
  // Secure, so that storage, the clipboard and the microphone are available to the pages.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  page_check_timer_ = g_timeout_add(
      static_cast<guint>(options_.page_check_every.count()),
      +[](gpointer shell) -> gboolean {
        static_cast<GtkDesktopShell*>(shell)->check_shown_pages();
        return G_SOURCE_CONTINUE;
      },
      this);
}

GtkDesktopShell::~GtkDesktopShell() {
  self_.reset();
  g_source_remove(page_check_timer_);
  for (auto& [label, entry] : windows_) {
    g_cancellable_cancel(entry->page_question);
    g_object_unref(entry->page_question);
    put_view_back(*entry);
    g_signal_handlers_disconnect_by_data(entry->window, entry.get());
    gtk_widget_destroy(GTK_WIDGET(entry->window));
  }
  windows_.clear();
  g_object_unref(web_context_);
}

Result<void, std::string> GtkDesktopShell::create_declared_windows() {
  for (const auto& declaration : context_->windows) {
    if (!declaration.create) continue;
    if (auto created = create(declaration); !created) return created;
  }
  return {};
}

void GtkDesktopShell::run_on_main(std::function<void()> task) {
  post_to_main_loop([shell = std::weak_ptr(self_), task = std::move(task)] {
    if (!shell.expired()) task();
  });
}

Result<void, std::string> GtkDesktopShell::open_url(std::string_view url, OpenerFailed failed) {
  if (!context_->permissions.opener_allows(url)) return err(fmt::format("Not allowed to open url {}", url));
  return options_.launch_url(url, failed);
}

Result<void, std::string> GtkDesktopShell::emit(std::string_view event, const WebJson& payload) {
  run_on_main([this, name = std::string(event), text = web_json_text(payload)] { events_.emit(name, text); });
  return {};
}

Result<void, std::string> GtkDesktopShell::emit_to(std::string_view window_label, std::string_view event,
                                                   const WebJson& payload) {
  run_on_main([this, label = std::string(window_label), name = std::string(event), text = web_json_text(payload)] {
    events_.emit_to(label, name, text);
  });
  return {};
}

void GtkDesktopShell::run_script(std::string_view label, const std::string& script) {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return;
  if (WebKitWebView* view = found->second->view) {
    found->second->page_check.reached = true;
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

GtkWindow* GtkDesktopShell::gtk_window(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second->window;
}

WebKitWebView* GtkDesktopShell::web_view(std::string_view label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second->view;
}

bool GtkDesktopShell::exists(std::string_view label) const { return windows_.contains(label); }

Result<GtkDesktopShell::WindowEntry*, std::string> GtkDesktopShell::entry(std::string_view label) const {
  const auto found = windows_.find(label);
  if (found == windows_.end()) return err(fmt::format("window not found: {}", label));
  return found->second.get();
}

WebKitWebView* GtkDesktopShell::build_web_view(WindowEntry& entry) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string handler(desktop::kMessageHandlerName);
  // What reaches the handler without the bridge's token is refused by the router.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), &entry);
  const std::string pattern = fmt::format("{}/*", webapp::kAppOrigin);
  const gchar* const allow_list[] = {pattern.c_str(), nullptr};
  WebKitUserScript* bridge = webkit_user_script_new(desktop::bridge_script(entry.token).c_str(),
                                                    WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, bridge);
  webkit_user_script_unref(bridge);

  // No page has a capture of its own (pages record through the native microphone): the web view's capture, and
  // its device list, connect to the sound server on the page's thread, where a server that hangs holds every script
  // of the page until it answers.
  // Pages draw without compositing, whatever the environment asks: composited, each view keeps a layer tree, a
  // compositor thread and its drawing buffers in the web process (several times the memory once onboarding is done,
  // more wake-ups at rest), while what our pages animate (the pill, the notch's cards) keeps its frame rate without.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-media-stream", FALSE, "enable-webaudio", TRUE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-back-forward-navigation-gestures", FALSE, "media-playback-requires-user-gesture", FALSE,
      "enable-javascript", entry.declaration.javascript_disabled ? FALSE : TRUE, nullptr);
  // The windows' pages share one web process: a view made beside an open one shares its process, while keeping
  // its own content manager (bridge token, message handler) and settings. A window declared with a process of its
  // own neither joins the others' nor lets them join its own, so that its process ends with its view.
  WebKitWebView* related = nullptr;
  if (!entry.declaration.own_web_process) {
    for (const auto& [label, open] : windows_) {
      if (open->view != nullptr && !open->declaration.own_web_process) related = open->view;
    }
  }
  auto* view = related != nullptr
                   ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                  "user-content-manager", content, "settings", settings, nullptr))
                   : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                  "user-content-manager", content, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (entry.declaration.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &entry);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), &entry);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &entry);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &entry);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &entry);
  g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                     static_cast<WindowEntry*>(data)->last_press.reset();
                     return FALSE;
                   }),
                   &entry);
  return view;
}

Result<void, std::string> GtkDesktopShell::create(const webapp::WindowDeclaration& declaration) {
  if (exists(declaration.label)) return {};
  auto owned = std::make_unique<WindowEntry>();
  WindowEntry& entry = *owned;
  entry.shell = this;
  entry.declaration = declaration;
  entry.token = hex_token();
  const bool first_view = windows_.empty();
  entry.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_declaration(entry);
  set_window_icon(entry.window, context_->default_icon);
  attach_web_view(entry);
  g_signal_connect(entry.window, "destroy", G_CALLBACK(on_window_destroyed), &entry);
  g_signal_connect(entry.window, "delete-event", G_CALLBACK(on_delete_event), &entry);
  g_signal_connect(entry.window, "map-event", G_CALLBACK(on_first_map), &entry);
  g_signal_connect(entry.window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // A copy: the handler may replace itself.
                     const std::function<void()> handler = static_cast<WindowEntry*>(data)->hidden;
                     if (handler) handler();
                   }),
                   &entry);
  windows_.emplace(std::string(declaration.label), std::move(owned));
  if (declaration.visible) {
    load_page(entry);
  } else {
    entry.page_waiting = true;
    // The one web process starts now all the same, while the start-up decides which surface to show. Later views
    // share it and make no page there until they load their own.
    if (first_view) webkit_web_view_load_uri(entry.view, "about:blank");
  }
  if (declaration.visible) gtk_widget_show(GTK_WIDGET(entry.window));
  log::debug(kGtkDesktopShellLogTarget, "window created", {{"label", declaration.label}, {"route", declaration.route}});
  return {};
}

void GtkDesktopShell::attach_web_view(WindowEntry& entry) {
  entry.view = build_web_view(entry);
  gtk_container_add(GTK_CONTAINER(entry.window), GTK_WIDGET(entry.view));
  gtk_widget_show(GTK_WIDGET(entry.view));
}

void GtkDesktopShell::load_page(WindowEntry& entry) {
  put_view_back(entry);
  if (entry.view == nullptr) attach_web_view(entry);
  entry.page_waiting = false;
  webkit_web_view_load_uri(entry.view, page_uri(entry.declaration.route).c_str());
}

void GtkDesktopShell::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkDesktopShell* shell = entry->shell;
  const std::string label(entry->declaration.label);
  g_cancellable_cancel(entry->page_question);
  g_object_unref(entry->page_question);
  // A view set aside for the notice is no child of the window: it goes with its reference.
  if (entry->stopped_notice != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(entry->view));
    g_object_unref(entry->view);
  }
  shell->events_.forget_window(label);
  // The entry owns the pointer this handler was given: erase it last.
  if (const auto found = shell->windows_.find(label); found != shell->windows_.end()) shell->windows_.erase(found);
}

gboolean GtkDesktopShell::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  if (!entry->close_requested) return FALSE;  // closing destroys the window
  // A copy: the handler may replace itself.
  const std::function<void()> handler = entry->close_requested;
  handler();
  return TRUE;
}

void GtkDesktopShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* shell = static_cast<GtkDesktopShell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto resolved = webapp::resolve_asset_request(*shell->context_, path ? path : "/");
  if (!resolved) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, resolved.error().message().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto& asset = resolved.value();
  const auto length = static_cast<gint64>(asset.body.size());
  auto* body = new std::string(std::move(asset.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  const std::string content_type(asset.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  if (asset.content_security_policy) {
    soup_message_headers_replace(headers, "Content-Security-Policy", asset.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

gboolean GtkDesktopShell::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkDesktopShell* shell = entry->shell;
  entry->page_check.reached = true;
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr,
                                                      &g_free);
  shell->router_.route(
      desktop::PageSender{entry->origin, entry->token, entry->declaration.label}, text ? text.get() : "",
      ReplyToPage{std::make_shared<PendingReply>(reply, jsc_value_get_context(value), *shell, shell->self_)});
  return TRUE;
}

gboolean GtkDesktopShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* entry = static_cast<WindowEntry*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  // Only a followed link counts: a script that sets the location, a frame that loads or a window.open() call
  // opens nothing, even inside a click handler.
  const bool user_initiated =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  auto verdict = desktop::decide_navigation(target, user_initiated, entry->shell->context_->permissions);
  // A page never opens another window of its own.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && verdict == desktop::NavigationVerdict::Load) {
    verdict = desktop::NavigationVerdict::Refuse;
  }
  switch (verdict) {
    case desktop::NavigationVerdict::Load:
      webkit_policy_decision_use(decision);
      return TRUE;
    case desktop::NavigationVerdict::OpenExternally:
      if (auto opened = entry->shell->open_url(target); !opened) {
        log::warn(kGtkDesktopShellLogTarget, "could not open link", {{"error", opened.error()}});
      }
      break;
    case desktop::NavigationVerdict::Refuse:
      log::warn(kGtkDesktopShellLogTarget, "navigation refused",
                {{"window", entry->declaration.label}, {"uri", target}});
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkDesktopShell::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
  // No page is granted anything: a page has no capture of its own (see the view's settings), and nothing else it
  // could ask for is used.
  const auto* entry = static_cast<WindowEntry*>(data);
  log::info(kGtkDesktopShellLogTarget, "permission request denied", {{"window", entry->declaration.label}});
  webkit_permission_request_deny(request);
  return TRUE;
}

void GtkDesktopShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkDesktopShell* shell = entry->shell;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // The page's origin holds until the next page commits: its calls are checked against it without reading the
  // view's address each time.
  entry->origin = view_origin(view);
  // A new page starts with no listeners; it announces its own.
  shell->events_.forget_window(entry->declaration.label);
}

void GtkDesktopShell::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                                gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  GtkDesktopShell* shell = entry->shell;
  const std::string_view label = entry->declaration.label;
  // The page that listened is gone; the next one announces its own listeners.
  shell->events_.forget_window(label);
  entry->page_check = {};
  const auto end = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? desktop::WebProcessEnd::ExceededMemoryLimit
                   : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? desktop::WebProcessEnd::Hung
                                                                    : desktop::WebProcessEnd::Crashed;
  const log::Field window{"window", label};
  const log::Field why{"reason", desktop::web_process_end_name(end)};
  switch (desktop::recover_page(entry->page_ends, !entry->page_waiting, shell->options_.clock->now())) {
    case desktop::PageRecovery::Nothing:
      log::info(kGtkDesktopShellLogTarget, "the web process ended; the page loads at the window's next show",
                {window, why});
      break;
    case desktop::PageRecovery::Reload:
      log::warn(kGtkDesktopShellLogTarget, "the web process ended; loading the page again", {window, why});
      webkit_web_view_reload(view);
      break;
    case desktop::PageRecovery::SayStopped:
      log::error(kGtkDesktopShellLogTarget,
                 "the web process ended again right after the page was loaded again; the window says so and "
                 "loads it when the user asks",
                 {window, why});
      shell->show_page_stopped(*entry);
      break;
  }
}

// Only a page someone sees is asked: a hidden one that hangs freezes nothing in view, and is found out once shown.
void GtkDesktopShell::check_shown_pages() {
  const auto now = options_.clock->now();
  for (auto& [label, entry] : windows_) {
    if (entry->page_waiting || entry->stopped_notice != nullptr || !gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
      continue;
    }
    switch (desktop::check_page(entry->page_check, now)) {
      case desktop::PageCheckStep::Ask:
        ask_page(*entry);
        break;
      case desktop::PageCheckStep::Wait:
      case desktop::PageCheckStep::Quiet:
        break;
      case desktop::PageCheckStep::Hung:
        log::warn(kGtkDesktopShellLogTarget, "the page does not answer; ending its web process to load it again",
                  {{"window", label},
                   {"seconds", std::chrono::duration_cast<std::chrono::seconds>(desktop::kPageHungAfter).count()}});
        entry->page_check = {};
        // Every page sharing the process ends with it and is recovered as after a crash.
        webkit_web_view_terminate_web_process(entry->view);
        break;
    }
  }
}

void GtkDesktopShell::ask_page(WindowEntry& entry) {
  webkit_web_view_evaluate_javascript(
      entry.view, "0", -1, nullptr, nullptr, entry.page_question,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool dropped = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_clear_error(&error);
        g_clear_object(&value);
        // A failure is an answer too: the process that ran the page answered it, or ended and is recovered.
        if (!dropped) static_cast<WindowEntry*>(data)->page_check.asked.reset();
      },
      &entry);
}

// The notice is the toolkit's own, so it shows whatever the web process does.
void GtkDesktopShell::show_page_stopped(WindowEntry& entry) {
  if (entry.stopped_notice != nullptr) return;
  GtkWidget* notice = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_style_context_add_class(gtk_widget_get_style_context(notice), GTK_STYLE_CLASS_BACKGROUND);
  gtk_widget_set_valign(notice, GTK_ALIGN_CENTER);
  GtkWidget* text = gtk_label_new(std::string(desktop::kPageStoppedText).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  GtkWidget* reload = gtk_button_new_with_label(std::string(desktop::kPageReloadLabel).c_str());
  gtk_widget_set_halign(reload, GTK_ALIGN_CENTER);
  g_signal_connect(reload, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto* stopped = static_cast<WindowEntry*>(data);
                     stopped->shell->reload_stopped_page(*stopped);
                   }),
                   &entry);
  gtk_box_pack_start(GTK_BOX(notice), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(notice), reload, FALSE, FALSE, 0);
  g_object_ref(entry.view);
  gtk_container_remove(GTK_CONTAINER(entry.window), GTK_WIDGET(entry.view));
  gtk_container_add(GTK_CONTAINER(entry.window), notice);
  gtk_widget_show_all(notice);
  entry.stopped_notice = notice;
}

void GtkDesktopShell::put_view_back(WindowEntry& entry) {
  if (entry.stopped_notice == nullptr) return;
  gtk_container_remove(GTK_CONTAINER(entry.window), entry.stopped_notice);
  entry.stopped_notice = nullptr;
  gtk_container_add(GTK_CONTAINER(entry.window), GTK_WIDGET(entry.view));
  g_object_unref(entry.view);
}

void GtkDesktopShell::reload_stopped_page(WindowEntry& entry) {
  if (entry.stopped_notice == nullptr) return;
  log::info(kGtkDesktopShellLogTarget, "loading the stopped page again", {{"window", entry.declaration.label}});
  put_view_back(entry);
  webkit_web_view_reload(entry.view);
}

gboolean GtkDesktopShell::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  entry->page_check.reached = true;
  entry->last_press = WindowEntry::Press{event->button, static_cast<gint>(event->x_root),
                                         static_cast<gint>(event->y_root), event->time};
  return FALSE;
}

// The frame the window manager put around the window is known only now: a window placed and sized before it was
// counted may reach past the screen's bottom, where the window manager pushes it up under the notch. It is fitted
// and placed again, counting the frame, when it does not fit as it stands.
gboolean GtkDesktopShell::on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* entry = static_cast<WindowEntry*>(data);
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_map), data);
  GdkWindow* surface = gtk_widget_get_window(widget);
  const auto room = room_of(*entry);
  if (surface == nullptr || !room) return FALSE;
  GdkRectangle frame;
  gdk_window_get_frame_extents(surface, &frame);
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(entry->window, &width, &height);
  entry->frame = {std::max(frame.width - width, 0), std::max(frame.height - height, 0)};
  const desktop::Area& free = room->free;
  const bool inside = frame.x >= free.x && frame.y >= free.y && frame.x + frame.width <= free.x + free.width &&
                      frame.y + frame.height <= free.y + free.height;
  if (inside) return FALSE;
  apply_min_size(*entry);
  resize_fitted(*entry, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (entry->declaration.center) centre(*entry);
  return FALSE;
}

Result<void, std::string> GtkDesktopShell::center(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  if (!centre(*found.value())) return err(std::string("no monitor to centre the window on"));
  return {};
}

Result<void, std::string> GtkDesktopShell::preload(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  if (found.value()->page_waiting) load_page(*found.value());
  return {};
}

Result<void, std::string> GtkDesktopShell::unload(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  WindowEntry& window = *found.value();
  if (gtk_widget_get_visible(GTK_WIDGET(window.window))) return err(fmt::format("window {} shows", label));
  if (window.page_waiting) return {};
  // The view goes with its page: an emptied view still holds its share of the web process (its drawing state, its
  // document, what its scripts left to the collector). The next show builds a fresh one beside the others.
  put_view_back(window);
  gtk_widget_destroy(GTK_WIDGET(window.view));
  window.view = nullptr;
  window.page_waiting = true;
  window.page_check = {};
  events_.forget_window(label);
  return {};
}

Result<void, std::string> GtkDesktopShell::show(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWindow* window = found.value()->window;
  // Only a window that appears takes the focus its declaration asks for. One already on screen is shown again
  // whenever its panel changes (the notch on every resize), and presenting it then would take the keyboard from
  // the application the user is typing in, and the field dictation pastes into.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  const bool appearing = !gtk_widget_get_visible(GTK_WIDGET(window)) ||
                         (surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0);
  gtk_widget_show(GTK_WIDGET(window));
  found.value()->page_check.reached = true;
  if (found.value()->page_waiting) load_page(*found.value());
  gtk_window_deiconify(window);
  if (appearing && found.value()->declaration.focus) gtk_window_present(window);
  return {};
}

Result<void, std::string> GtkDesktopShell::hide(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  gtk_widget_hide(GTK_WIDGET(found.value()->window));
  return {};
}

// The window's destroy handler drops its entry, its events and its page.
Result<void, std::string> GtkDesktopShell::close(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  gtk_widget_destroy(GTK_WIDGET(found.value()->window));
  return {};
}

Result<void, std::string> GtkDesktopShell::minimize(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  gtk_window_iconify(found.value()->window);
  return {};
}

Result<void, std::string> GtkDesktopShell::unminimize(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  gtk_window_deiconify(found.value()->window);
  return {};
}

Result<void, std::string> GtkDesktopShell::on_close_requested(std::string_view label, std::function<void()> handler) {
  auto found = entry(label);
  if (!found) return err(found.error());
  found.value()->close_requested = std::move(handler);
  return {};
}

Result<void, std::string> GtkDesktopShell::on_hidden(std::string_view label, std::function<void()> handler) {
  auto found = entry(label);
  if (!found) return err(found.error());
  found.value()->hidden = std::move(handler);
  return {};
}

void GtkDesktopShell::quit() {
  run_on_main([] { gtk_main_quit(); });
}

Result<void, std::string> GtkDesktopShell::focus(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  gtk_window_present(found.value()->window);
  if (found.value()->page_waiting) load_page(*found.value());
  return {};
}

Result<void, std::string> GtkDesktopShell::start_dragging(std::string_view label) {
  auto found = entry(label);
  if (!found) return err(found.error());
  auto& press = found.value()->last_press;
  // The page asks only after its own press handler ran, by when a quick click may be over. A move begun then would
  // follow the pointer until the next click wherever there is no window manager to end it.
  if (press && !button_held(found.value()->window, press->button)) press.reset();
  if (!press) return err(std::string("no pointer button is down in the window"));
  gtk_window_begin_move_drag(found.value()->window, static_cast<gint>(press->button), press->root_x, press->root_y,
                             press->time);
  return {};
}

Result<bool, std::string> GtkDesktopShell::is_visible(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(found.value()->window)));
}

Result<PhysicalPosition, std::string> GtkDesktopShell::outer_position(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWidget* widget = GTK_WIDGET(found.value()->window);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (GdkWindow* window = gtk_widget_get_window(widget); window && gtk_widget_get_visible(widget)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(window, &frame);
    return PhysicalPosition{to_physical(frame.x, scale), to_physical(frame.y, scale)};
  }
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(found.value()->window, &x, &y);
  return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Result<PhysicalPosition, std::string> GtkDesktopShell::inner_position(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWidget* widget = GTK_WIDGET(found.value()->window);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !gtk_widget_get_visible(widget)) return outer_position(label);
  gint x = 0;
  gint y = 0;
  gdk_window_get_origin(window, &x, &y);
  return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Result<PhysicalSize, std::string> GtkDesktopShell::outer_size(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWidget* widget = GTK_WIDGET(found.value()->window);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window == nullptr || !gtk_widget_get_visible(widget)) return inner_size(label);
  const int scale = gtk_widget_get_scale_factor(widget);
  GdkRectangle frame;
  gdk_window_get_frame_extents(window, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(frame.width, scale)),
                      static_cast<std::uint32_t>(to_physical(frame.height, scale))};
}

Result<PhysicalSize, std::string> GtkDesktopShell::inner_size(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(found.value()->window));
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(found.value()->window, &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(width, scale)),
                      static_cast<std::uint32_t>(to_physical(height, scale))};
}

Result<double, std::string> GtkDesktopShell::scale_factor(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(found.value()->window)));
}

Result<std::optional<MonitorInfo>, std::string> GtkDesktopShell::current_monitor(std::string_view label) const {
  auto found = entry(label);
  if (!found) return err(found.error());
  return monitor_info(monitor_of(found.value()->window));
}

Result<std::optional<MonitorInfo>, std::string> GtkDesktopShell::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return err(std::string("no display"));
  return monitor_info(gdk_display_get_primary_monitor(display));
}

std::optional<TopBarAreas> GtkDesktopShell::top_bar_areas(std::string_view) const {
  // No screen on this desktop reports a camera housing cut into its top edge.
  return std::nullopt;
}

Result<void, std::string> GtkDesktopShell::set_position(std::string_view label, PhysicalPosition position) {
  auto found = entry(label);
  if (!found) return err(found.error());
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(found.value()->window));
  gtk_window_move(found.value()->window, to_logical(position.x, scale), to_logical(position.y, scale));
  return {};
}

Result<void, std::string> GtkDesktopShell::set_size(std::string_view label, PhysicalSize size) {
  auto found = entry(label);
  if (!found) return err(found.error());
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(found.value()->window));
  return set_logical_size(label, {static_cast<std::uint32_t>(std::max(1, to_logical(size.width, scale))),
                                  static_cast<std::uint32_t>(std::max(1, to_logical(size.height, scale)))});
}

Result<void, std::string> GtkDesktopShell::set_logical_size(std::string_view label, webapp::LogicalSize size) {
  auto found = entry(label);
  if (!found) return err(found.error());
  resize_fitted(*found.value(), size.width, size.height);
  return {};
}

Result<void, std::string> GtkDesktopShell::set_min_size(std::string_view label,
                                                        std::optional<webapp::LogicalSize> size) {
  auto found = entry(label);
  if (!found) return err(found.error());
  found.value()->min_size = size;
  apply_min_size(*found.value());
  return {};
}

Result<void, std::string> GtkDesktopShell::set_resizable(std::string_view label, bool resizable) {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWindow* window = found.value()->window;
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(window, &width, &height);
  // A fixed window is pinned by its size request; a resizable one must be free to shrink again.
  if (resizable) {
    gtk_widget_set_size_request(GTK_WIDGET(window), -1, -1);
  } else {
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  }
  gtk_window_set_resizable(window, resizable);
  return {};
}

Result<void, std::string> GtkDesktopShell::set_shadow(std::string_view label, bool) {
  // The shadow of an undecorated window is the compositor's; there is nothing to switch.
  if (auto found = entry(label); !found) return err(found.error());
  return {};
}

Result<void, std::string> GtkDesktopShell::set_level(std::string_view label, WindowLevel level) {
  auto found = entry(label);
  if (!found) return err(found.error());
  GtkWindow* window = found.value()->window;
  // A utility window kept above stacks in the layer of the desktop's panels and still takes keyboard focus,
  // which a dock window would not. The type can only be given before the window is first mapped.
  if (!gtk_widget_get_realized(GTK_WIDGET(window))) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  gtk_window_set_keep_above(window, TRUE);
  if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
      native != nullptr && level == WindowLevel::AboveMenuBar) {
    gdk_window_raise(native);
  }
  return {};
}

Result<void, std::string> GtkDesktopShell::enable_pointer_motion(std::string_view label) {
  // Web views hear pointer motion without focus already.
  if (auto found = entry(label); !found) return err(found.error());
  return {};
}

bool GtkDesktopShell::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

}  // namespace voro::platform::linux_adapter
