#pragma once
// The desktop shell on GTK 3 with WebKitGTK web views. Every window loads its route from the application's own
// scheme, served from the embedded assets; all web views share one persistent data store, so local storage
// survives restarts and is common to every window. Pages reach native code through a message handler with
// replies; events go to them as evaluated script. GTK must be initialised, and everything but the EventEmitter
// calls and run_on_main runs on the main thread.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <webkit2/webkit2.h>

#include "base/clock.h"
#include "platform/desktop/event_hub.h"
#include "platform/desktop/ipc_router.h"
#include "platform/desktop/page_recovery.h"
#include "platform/desktop/shell_plugins.h"
#include "platform/desktop_shell.h"
#include "platform/linux/status_tray.h"
#include "platform/linux/x11_shortcuts.h"
#include "webapp/generated_context.h"

namespace voro::platform::linux_adapter {

struct GtkShellOptions {
  std::filesystem::path data_directory;   // web storage: local storage, IndexedDB
  std::filesystem::path cache_directory;  // web caches
  // Hands an allowed URL to the desktop (the system's handler when empty); `failed` as in DesktopShell::open_url.
  std::function<Result<void, std::string>(std::string_view url, const OpenerFailed& failed)> launch_url;
  // Tells whether a web process that ended did so again at once, and how long a page has left a check unanswered
  // (platform/desktop/page_recovery.h).
  const Clock* clock = &system_clock();
  // How often the shown pages are checked for an answer.
  std::chrono::milliseconds page_check_every = desktop::kPageCheckEvery;
};

// The folders under the application-support folder, and the system's URL handler.
GtkShellOptions default_gtk_shell_options();

class GtkDesktopShell final : public DesktopShell, private DesktopWindows {
 public:
  GtkDesktopShell(std::shared_ptr<const webapp::GeneratedContext> context, CommandHandler commands,
                  GtkShellOptions options);
  ~GtkDesktopShell() override;
  GtkDesktopShell(const GtkDesktopShell&) = delete;
  GtkDesktopShell& operator=(const GtkDesktopShell&) = delete;

  // Builds every declared window whose `create` flag is set, in declaration order.
  Result<void, std::string> create_declared_windows();

  DesktopWindows& windows() override { return *this; }
  Tray& tray() override { return tray_; }
  GlobalShortcuts& shortcuts() override { return shortcuts_; }
  void run_on_main(std::function<void()> task) override;
  bool is_main_thread() const override;
  void quit() override;
  using DesktopShell::open_url;
  Result<void, std::string> open_url(std::string_view url, OpenerFailed failed) override;
  Result<void, std::string> emit(std::string_view event, const WebJson& payload) override;
  Result<void, std::string> emit_to(std::string_view window_label, std::string_view event,
                                    const WebJson& payload) override;

  // The window and web view behind a label, or null; for tests, benchmarks and adapters that need GTK itself.
  GtkWindow* gtk_window(std::string_view label) const;
  WebKitWebView* web_view(std::string_view label) const;

  struct WindowEntry;

 private:
  bool exists(std::string_view label) const override;
  Result<void, std::string> create(const webapp::WindowDeclaration& declaration) override;
  Result<void, std::string> center(std::string_view label) override;
  Result<void, std::string> preload(std::string_view label) override;
  Result<void, std::string> unload(std::string_view label) override;
  Result<void, std::string> show(std::string_view label) override;
  Result<void, std::string> hide(std::string_view label) override;
  Result<void, std::string> close(std::string_view label) override;
  Result<void, std::string> minimize(std::string_view label) override;
  Result<void, std::string> unminimize(std::string_view label) override;
  Result<void, std::string> focus(std::string_view label) override;
  Result<void, std::string> on_close_requested(std::string_view label, std::function<void()> handler) override;
  Result<void, std::string> on_hidden(std::string_view label, std::function<void()> handler) override;
  Result<void, std::string> start_dragging(std::string_view label) override;
  Result<bool, std::string> is_visible(std::string_view label) const override;
  Result<PhysicalPosition, std::string> outer_position(std::string_view label) const override;
  Result<PhysicalPosition, std::string> inner_position(std::string_view label) const override;
  Result<PhysicalSize, std::string> outer_size(std::string_view label) const override;
  Result<PhysicalSize, std::string> inner_size(std::string_view label) const override;
  Result<double, std::string> scale_factor(std::string_view label) const override;
  Result<std::optional<MonitorInfo>, std::string> current_monitor(std::string_view label) const override;
  Result<void, std::string> set_position(std::string_view label, PhysicalPosition position) override;
  Result<void, std::string> set_size(std::string_view label, PhysicalSize size) override;
  Result<void, std::string> set_logical_size(std::string_view label, webapp::LogicalSize size) override;
  Result<void, std::string> set_min_size(std::string_view label, std::optional<webapp::LogicalSize> size) override;
  Result<void, std::string> set_resizable(std::string_view label, bool resizable) override;
  Result<void, std::string> set_shadow(std::string_view label, bool shadow) override;
  Result<void, std::string> set_level(std::string_view label, WindowLevel level) override;
  Result<void, std::string> enable_pointer_motion(std::string_view label) override;
  Result<std::optional<MonitorInfo>, std::string> primary_monitor() const override;
  std::optional<TopBarAreas> top_bar_areas(std::string_view label) const override;

  Result<WindowEntry*, std::string> entry(std::string_view label) const;
  WebKitWebView* build_web_view(WindowEntry& entry);
  // Builds the window's web view and puts it in the window.
  void attach_web_view(WindowEntry& entry);
  void load_page(WindowEntry& entry);
  void show_page_stopped(WindowEntry& entry);
  void reload_stopped_page(WindowEntry& entry);
  void put_view_back(WindowEntry& entry);
  void run_script(std::string_view label, const std::string& script);
  void check_shown_pages();
  void ask_page(WindowEntry& entry);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer shell);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer entry);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer entry);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer entry);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer entry);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer entry);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer entry);
  static void on_window_destroyed(GtkWidget* window, gpointer entry);
  static gboolean on_delete_event(GtkWidget* window, GdkEvent* event, gpointer entry);
  static gboolean on_first_map(GtkWidget* window, GdkEvent* event, gpointer entry);

  std::shared_ptr<const webapp::GeneratedContext> context_;
  GtkShellOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  desktop::EventHub events_;
  desktop::ShellPlugins plugins_;
  desktop::IpcRouter router_;
  std::map<std::string, std::unique_ptr<WindowEntry>, std::less<>> windows_;
  guint page_check_timer_ = 0;
  StatusTray tray_;
  X11Shortcuts shortcuts_;
  // Tasks queued for the main thread hold a weak reference: those still pending when the shell goes are dropped.
  std::shared_ptr<GtkDesktopShell*> self_;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace voro::platform::linux_adapter
